// The seed runner and plain mutation loop of the ordinary (g++) build; the engine build runs
// the same drivers under libFuzzer instead (fuzz_engine.cpp, scripts/fuzz).
//
//   fuzz_<name> [--seconds N] [--seeds-only] [--crash-dir DIR] [--seed-value S] SEED_FILE_OR_DIR...
//
// Runs the driver over every seed (files, folders of files, and the driver's built-in seeds),
// then, unless --seeds-only, over mutations of them until N seconds have passed (default 10).
// Mutations: bit flips, byte overwrites with boundary values, byte inserts and deletes, block
// copies, splices of two seeds, nested-bracket runs and JSON tokens. When the driver crashes,
// aborts or takes longer than 10 s on one input, the input is written to the crash folder
// (default: the working folder) as crash-<driver>-<n> before the process dies.

#include "fuzz.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// The input being run, for the signal handler (which may only use async-signal-safe calls).
const char* g_current = nullptr;
// Length of the bytes behind g_current, set by runOne before each driver call. A null g_current
// means no input is running, and saveAndDie then writes no file.
std::size_t g_currentSize = 0;
// A fixed buffer, so the handler has the path ready without allocating. It starts zeroed and main
// copies at most 4095 bytes into it, so the last byte stays the terminator.
char g_crashPath[4096] = {};

void saveAndDie(int signal)
{
    if (g_current && g_crashPath[0]) {
        const int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            std::size_t written = 0;
            // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
            // error or a zero result ends it and leaves a shorter file.
            while (written < g_currentSize) {
                const ssize_t n = ::write(fd, g_current + written, g_currentSize - written);
                if (n <= 0)
                    break;
                written += std::size_t(n);
            }
            ::close(fd);
        }
        static const char said[] = "\nfuzz: the input that failed was saved to ";
        (void)!::write(STDERR_FILENO, said, sizeof said - 1);
        (void)!::write(STDERR_FILENO, g_crashPath, std::strlen(g_crashPath));
        (void)!::write(STDERR_FILENO, "\n", 1);
    }
    // With the default action back in place, the process still dies of the signal that brought it
    // here, so whoever started it sees the real cause instead of a normal exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandlers()
{
    // SIGABRT arrives here from fuzz::fail through abort, and SIGALRM from the alarm in runOne, so
    // broken invariants and hangs are saved in the same way as memory faults.
    for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGALRM}) {
        struct sigaction action { };
        action.sa_handler = saveAndDie;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND drops the handler on entry, so the same signal cannot enter it twice.
        // SA_ONSTACK runs it on the stack registered below, since a stack overflow leaves no room
        // on the normal one.
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigaction(s, &action, nullptr);
    }
    // Deep recursion must still reach the handler.
    static std::vector<char> altStack(1 << 16);
    stack_t stack {};
    stack.ss_sp = altStack.data();
    stack.ss_size = altStack.size();
    sigaltstack(&stack, nullptr);
}

// Runs the driver on one input and publishes its bytes to the handler without copying them, so the
// array must stay alive and unchanged until the driver returns.
void runOne(const QByteArray& input)
{
    g_current = input.constData();
    g_currentSize = std::size_t(input.size());
    alarm(10);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    // Cancels the pending alarm; otherwise it could go off during a later step that has nothing to
    // do with this input.
    alarm(0);
    g_current = nullptr;
}

// Walks folders recursively in name order, which keeps the corpus order, and so the picks for a
// given seed value, stable. Files above 4 MiB and paths that cannot be opened are skipped without
// a message.
void addSeeds(const QString& path, std::vector<QByteArray>& seeds)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QDir dir(path);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            addSeeds(entry.filePath(), seeds);
        return;
    }
    QFile file(path);
    if (file.size() <= (4 << 20) && file.open(QIODevice::ReadOnly))
        seeds.push_back(file.readAll());
}

// Derives new inputs from the corpus. Its only state is the random generator, so within one build
// the same seed value and the same corpus give the same sequence of inputs.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed)
        : m_random(seed)
    {
    }

    QByteArray mutate(const std::vector<QByteArray>& corpus)
    {
        QByteArray data = pick(corpus);
        const int rounds = 1 + int(below(8));
        for (int i = 0; i < rounds; ++i)
            once(data, corpus);
        // The size is checked only after all rounds, so data may grow past the limit in between.
        // Seeds themselves run at full length; only their mutations are cut to 1 MiB.
        if (data.size() > kMaxSize)
            data.truncate(kMaxSize);
        return data;
    }

private:
    static constexpr qsizetype kMaxSize = 1 << 20;

    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : m_random() % n; }
    // Needs a corpus with at least one entry, as below(0) answers 0 and would index past the end.
    // main ensures this.
    const QByteArray& pick(const std::vector<QByteArray>& corpus) { return corpus[std::size_t(below(corpus.size()))]; }
    // Gives a position from 0 to the size inclusive, so an insert can also append and empty data
    // is allowed.
    qsizetype at(const QByteArray& data) { return qsizetype(below(std::uint64_t(data.size()) + 1)); }

    void once(QByteArray& data, const std::vector<QByteArray>& corpus)
    {
        // Besides plain syntax, these hold edge cases: a number too large for a double, integers
        // one past the signed and unsigned 64-bit ranges, a lone surrogate escape and UTF-8
        // sequences cut short.
        static const char* const tokens[] = {"\"",
                                             ":",
                                             ",",
                                             "{",
                                             "}",
                                             "[",
                                             "]",
                                             "null",
                                             "true",
                                             "-0",
                                             "1e999",
                                             "-9223372036854775809",
                                             "18446744073709551616",
                                             "\\u0000",
                                             "\\ud800",
                                             "\"\":",
                                             "\n",
                                             "\r\n",
                                             "\n\n",
                                             "data:",
                                             "event:",
                                             "\xc3",
                                             "\xf0\x9f\x98",
                                             "\xff\xfe",
                                             "%00",
                                             "://",
                                             "?",
                                             "#",
                                             "&",
                                             "="};
        static const std::uint64_t boundaries[] = {
            0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 0x7fffffffffffffffull, 0x8000000000000000ull, ~0ull};
        switch (below(9)) {
        case 0: // bit flip
            if (!data.isEmpty()) {
                const qsizetype i = qsizetype(below(std::uint64_t(data.size())));
                data[i] = char(data[i] ^ (1 << below(8)));
            }
            break;
        case 1: // a boundary value written over 1, 2, 4 or 8 bytes
            if (!data.isEmpty()) {
                const std::uint64_t value = boundaries[below(std::size(boundaries))];
                const qsizetype width = qsizetype(1) << below(4);
                const qsizetype i = qsizetype(below(std::uint64_t(data.size())));
                // Writes the low byte first and stops at the end of data: 0x7fff at width 2 gives
                // ff 7f. A value wider than the width loses its high bytes, so 0x80000000 at width
                // 2 writes two zeros.
                for (qsizetype k = 0; k < width && i + k < data.size(); ++k)
                    data[i + k] = char((value >> (8 * k)) & 0xff);
            }
            break;
        case 2: // random bytes inserted
        {
            QByteArray bytes;
            for (std::uint64_t n = 1 + below(8); n > 0; --n)
                bytes.append(char(below(256)));
            data.insert(at(data), bytes);
            break;
        }
        case 3: // a range deleted
            if (!data.isEmpty()) {
                const qsizetype i = qsizetype(below(std::uint64_t(data.size())));
                // Removes 1 to 64 bytes but no more than remain: with 10 bytes and i = 7, the
                // count is 1 to 3.
                data.remove(i, qsizetype(1 + below(std::min<std::uint64_t>(64, std::uint64_t(data.size() - i)))));
            }
            break;
        case 4: // a block copied elsewhere
            if (!data.isEmpty()) {
                const qsizetype i = qsizetype(below(std::uint64_t(data.size())));
                const QByteArray block = data.mid(i, qsizetype(1 + below(256)));
                data.insert(at(data), block);
            }
            break;
        case 5: // spliced with another input
        {
            const QByteArray& other = pick(corpus);
            data = data.left(at(data)) + other.mid(at(other));
            break;
        }
        case 6: // nested brackets
        {
            static const char* const open[] = {"[", "{\"a\":", "[\"!\",", "[\"all\",", "(", "<"};
            const char* opener = open[below(std::size(open))];
            // Half the draws stay at 64 levels or fewer, the others go up to 4000 to strain
            // recursive parsers. The brackets are not closed here.
            const qsizetype depth = qsizetype(1 + below(below(2) ? 64 : 4000));
            data.insert(at(data), QByteArray(opener).repeated(depth));
            break;
        }
        case 7: // a token
            data.insert(at(data), tokens[below(std::size(tokens))]);
            break;
        default: // truncated
            data.truncate(at(data));
            break;
        }
    }

    std::mt19937_64 m_random;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // drivers use Qt's text and time classes
    double seconds = 10;
    bool seedsOnly = false;
    QString crashDir = QDir::currentPath();
    // Used unless --seed-value is given. The last line of a finished run prints it, so the same
    // mutations can be asked for again.
    std::uint64_t seedValue = std::random_device {}();
    std::vector<QByteArray> corpus;
    const QStringList args = application.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An option that needs a value but comes last fails this test and ends up in addSeeds as a
        // path, as does any unknown option.
        if (arg == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args.at(++i).toDouble();
        else if (arg == QLatin1String("--seeds-only"))
            seedsOnly = true;
        else if (arg == QLatin1String("--crash-dir") && i + 1 < args.size())
            crashDir = args.at(++i);
        else if (arg == QLatin1String("--seed-value") && i + 1 < args.size())
            seedValue = args.at(++i).toULongLong();
        else
            addSeeds(arg, corpus);
    }
    for (QByteArray& seed : fuzz::builtinSeeds())
        corpus.push_back(std::move(seed));
    // One empty input stands in when there are no seeds, which gives Mutator::pick something to
    // choose.
    if (corpus.empty())
        corpus.emplace_back();

    const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QDir().mkpath(crashDir);
    // The process id keeps parallel runs of one driver from overwriting each other's file. One
    // name per process is enough, since the first failure ends it.
    const QByteArray crashPath = QDir(crashDir).filePath(QStringLiteral("crash-%1-%2").arg(name).arg(getpid())).toLocal8Bit();
    std::strncpy(g_crashPath, crashPath.constData(), sizeof g_crashPath - 1);
    installHandlers();

    for (const QByteArray& seed : corpus)
        runOne(seed);
    std::fprintf(stderr, "%s: %zu seeds clean\n", qPrintable(name), corpus.size());
    if (seedsOnly)
        return 0;

    Mutator mutator(seedValue);
    QElapsedTimer clock;
    clock.start();
    std::uint64_t runs = 0;
    // The time is checked only between runs, so a slow input can carry the loop past the limit.
    while (clock.elapsed() < qint64(seconds * 1000)) {
        runOne(mutator.mutate(corpus));
        ++runs;
    }
    std::fprintf(stderr, "%s: %llu mutated inputs in %.0f s (seed value %llu), no failure\n", qPrintable(name), static_cast<unsigned long long>(runs),
                 seconds, static_cast<unsigned long long>(seedValue));
    return 0;
}

namespace fuzz {

// abort raises SIGABRT, so saveAndDie stores the current input before the process ends.
void fail(const char* what)
{
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
