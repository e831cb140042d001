/*
 * Keeps one table of function pointers for libcrypto and one for libssl, each held by a
 * function-local static that is set up at its first use. The accessors below hand out pointers
 * into these tables, and cryptoCalls() or sslCalls() must be checked for null before a call goes
 * through them.
 */
#include "net/openssl_calls.h"

#include "base/late_library.h"

namespace net {

namespace {

// Starts with && so that the uses chain after `true` and stop at the first name that fails to
// bind. A member added to a table needs its own entry here, else it stays nullptr.
#define VELMORA_BIND(name) &&library.bind(c.name, #name)

const core::LateCalls<CryptoCalls>& lateCrypto()
{
    static const core::LateCalls<CryptoCalls> late("libcrypto.so.3", [](core::LateLibrary& library, CryptoCalls& c) {
        return true VELMORA_BIND(X509_STORE_new) VELMORA_BIND(X509_STORE_free) VELMORA_BIND(X509_STORE_up_ref) VELMORA_BIND(X509_STORE_add_cert)
            VELMORA_BIND(X509_STORE_set_default_paths) VELMORA_BIND(X509_free) VELMORA_BIND(BIO_new_mem_buf) VELMORA_BIND(BIO_free)
                VELMORA_BIND(PEM_read_bio_X509) VELMORA_BIND(EVP_PKEY_new_raw_public_key) VELMORA_BIND(EVP_PKEY_free) VELMORA_BIND(EVP_MD_CTX_new)
                    VELMORA_BIND(EVP_MD_CTX_free) VELMORA_BIND(EVP_DigestVerifyInit) VELMORA_BIND(EVP_DigestVerify);
    });
    return late;
}

const core::LateCalls<SslCalls>& lateSsl()
{
    static const core::LateCalls<SslCalls> late("libssl.so.3",
                                                [](core::LateLibrary& library, SslCalls& c) { return true VELMORA_BIND(SSL_CTX_set_cert_store); });
    return late;
}

#undef VELMORA_BIND

} // namespace

const CryptoCalls* cryptoCalls()
{
    return lateCrypto().get();
}

const SslCalls* sslCalls()
{
    return lateSsl().get();
}

QString openSslLoadError()
{
    return lateCrypto().error().isEmpty() ? lateSsl().error() : lateCrypto().error();
}

const CryptoCalls& libcrypto()
{
    return *cryptoCalls();
}

} // namespace net
