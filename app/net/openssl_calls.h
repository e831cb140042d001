#pragma once

// OpenSSL's functions as the trust store, the HTTP client and the update check use them, from
// the libraries opened at their first use (see base/late_library.h). Each member is named after
// the function it calls.

#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace net {

struct CryptoCalls {
    decltype(&::X509_STORE_new) X509_STORE_new = nullptr;
    decltype(&::X509_STORE_free) X509_STORE_free = nullptr;
    decltype(&::X509_STORE_up_ref) X509_STORE_up_ref = nullptr;
    decltype(&::X509_STORE_add_cert) X509_STORE_add_cert = nullptr;
    decltype(&::X509_STORE_set_default_paths) X509_STORE_set_default_paths = nullptr;
    decltype(&::X509_free) X509_free = nullptr;
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf = nullptr;
    decltype(&::BIO_free) BIO_free = nullptr;
    decltype(&::PEM_read_bio_X509) PEM_read_bio_X509 = nullptr;
    decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;
};

struct SslCalls {
    decltype(&::SSL_CTX_set_cert_store) SSL_CTX_set_cert_store = nullptr;
};

/// libcrypto, opened once at the first call; nullptr when it cannot be opened (the reason in
/// `openSslLoadError()`).
[[nodiscard]] const CryptoCalls* cryptoCalls();
/// libssl likewise (it opens libcrypto with it).
[[nodiscard]] const SslCalls* sslCalls();
[[nodiscard]] QString openSslLoadError();

/// For code that runs only once `cryptoCalls()` answered (a trust store was made with it).
[[nodiscard]] const CryptoCalls& libcrypto();

} // namespace net
