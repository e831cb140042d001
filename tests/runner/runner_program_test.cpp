// Starts the real program, with a stand-in application library that reports what it was given.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

#include "support/run_task.h"

namespace {

// Gives each test a temporary folder with its own copy of the program, its application library,
// and runtime, configuration and data folders. A test builds an environment, starts the program
// through run() or a QProcess of its own, and then reads what the application library wrote to
// probe.jsonl. That file is the shared channel: every process started with these environments
// reports into it, so its number of lines shows how many events took place.
class ProgramFixture : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so tests can rely on the copied
    // files being in place.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin/data"));
        root.mkpath(QStringLiteral("run"));
        m_program = root.filePath(QStringLiteral("bin/velmora_divavuda"));
        // The program is copied and not linked, so that its path belongs to this fixture alone.
        // programRunning() recognises processes by that path.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_RUNNER), m_program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_PROBE_APP), root.filePath(QStringLiteral("bin/data/libapp.so"))));
        QFile(m_program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The XDG rules ask for a runtime folder that its owner alone can enter.
        QFile(root.filePath(QStringLiteral("run"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The default level b000 is high enough for hardware rendering, so tests that are not about
    // graphics get no restart. An empty level takes the variable out, even if the test process
    // inherited one.
    QProcessEnvironment environment(const QString& level = QStringLiteral("b000")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("VELMORA_PROBE_OUT"), path(QStringLiteral("probe.jsonl")));
        // Mesa reads this variable to force software rendering. A value inherited from the
        // developer's shell would hide whether the program made the switch itself.
        env.remove(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
        if (level.isEmpty())
            env.remove(QStringLiteral("VELMORA_GRAPHICS_ASSUME_LEVEL"));
        else
            env.insert(QStringLiteral("VELMORA_GRAPHICS_ASSUME_LEVEL"), level);
        return env;
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    /// Whether a process of this fixture's copy of the program still runs (a restarted one runs
    /// detached from the test): once none does, nothing more can report.
    bool programRunning() const
    {
        // The links in /proc point to resolved paths, so the program's path has to be resolved
        // too, or a temporary folder behind a symbolic link would never match.
        const QString program = QFileInfo(m_program).canonicalFilePath();
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            // The link cannot be read for processes of other users or for one that has just ended.
            // The target is then empty and the process is passed over.
            const QString exe = QFileInfo(processes.next() + QStringLiteral("/exe")).symLinkTarget();
            if (!exe.isEmpty() && exe == program)
                return true;
        }
        return false;
    }

    // Reads the whole file anew on each call, which lets waitUntil() poll it. A missing file means
    // that nothing has reported yet and gives an empty list.
    QList<QJsonObject> reports() const
    {
        QList<QJsonObject> result;
        QFile file(path(QStringLiteral("probe.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // Two reports that each end in a newline split into three pieces, and the empty last one
        // is dropped. A line that does not parse becomes an empty object but still counts, so
        // tests compare fields as well as the number of reports.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    // Starts the program and waits up to 20 seconds for that one process. A copy that it starts
    // detached is not waited for, so a test that expects a restart has to poll reports()
    // afterwards.
    int run(const QStringList& arguments, const QProcessEnvironment& env, QByteArray* standardError = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(m_program, arguments);
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns int.
        EXPECT_TRUE(process.waitForFinished(20000));
        if (standardError)
            *standardError = process.readAllStandardError();
        return process.exitCode();
    }

    /// The environment of a program with a home of its own under the test folder.
    QProcessEnvironment homeEnvironment(const QString& home) const
    {
        QProcessEnvironment env = environment();
        QDir(m_dir.path()).mkpath(home);
        // HOME is the one variable that differs between two such environments. The runtime,
        // configuration and data folders stay shared.
        env.insert(QStringLiteral("HOME"), path(home));
        return env;
    }

    // Deletes the folder with everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_program;
};

// A missing field or one that is no array gives an empty list, so a comparison with expected texts
// fails instead of crashing.
QStringList arrayTexts(const QJsonValue& value)
{
    QStringList texts;
    for (const auto& v : value.toArray())
        texts.append(v.toString());
    return texts;
}

} // namespace

TEST_F(ProgramFixture, ApplicationReceivesOnlyItsOwnArguments)
{
    EXPECT_EQ(
        run({QStringLiteral("--velmora-graphics-set"), QStringLiteral("a"), QStringLiteral("--velmora-graphic"), QStringLiteral("b")}, environment()),
        0);
    const auto got = reports();
    // A single report also shows that the program did not restart itself at level b000.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(arrayTexts(got[0][QStringLiteral("arguments")]),
              (QStringList {QStringLiteral("a"), QStringLiteral("--velmora-graphic"), QStringLiteral("b")}));
    EXPECT_EQ(got[0][QStringLiteral("title")].toString(), QStringLiteral("Velmora Divavuda"));
    EXPECT_EQ(arrayTexts(got[0][QStringLiteral("plugins")]),
              (QStringList {QStringLiteral("file_dialogs"), QStringLiteral("secure_storage"), QStringLiteral("screen_information"),
                            QStringLiteral("url_launcher"), QStringLiteral("window_manager")}));
    // This code comes from the step after the argument check, so the call went through the real
    // sound channel and was not turned away as INVALID_SOUND.
    EXPECT_EQ(got[0][QStringLiteral("soundError")].toString(), QStringLiteral("PLAYBACK_FAILED"));
}

TEST_F(ProgramFixture, SecondStartHandsOverAndExits)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELMORA_PROBE_MODE"), QStringLiteral("wait"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(m_program, QStringList {});
    // The second start must not begin before the first has reported. Otherwise the two would race,
    // and either could end up as the one that receives the hand-over.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !reports().isEmpty(); }, 15000));

    const QString link = QStringLiteral("velmora-restaurant://uye-ol?code=ABC123");
    QByteArray said;
    // The second start carries a switch of the runner beside the link. The forwarded arguments
    // below contain the link alone, so the filter applies to a hand-over as well.
    EXPECT_EQ(run({link, QStringLiteral("--velmora-graphics-retry")}, environment(), &said), 0);
    // The hand-over is not silent: the second start says where its start went.
    EXPECT_TRUE(said.contains("handed over")) << said.toStdString();
    // Nobody stops the first process: receiving the hand-over is what ends its waiting.
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0);

    const auto got = reports();
    ASSERT_EQ(got.size(), 2); // the second start created no application of its own
    EXPECT_EQ(got[1][QStringLiteral("event")].toString(), QStringLiteral("forwarded"));
    EXPECT_EQ(arrayTexts(got[1][QStringLiteral("arguments")]), QStringList {link});
}

// A session that ends (SIGTERM) or Ctrl+C in a terminal (SIGINT) closes the window as the user
// would, and the program ends normally instead of dying where it stands.
TEST_F(ProgramFixture, StopSignalsCloseTheWindowAndEndNormally)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        // Both rounds share one folder. With the old reports still there, the wait below would
        // return at once and the signal could hit a program that is not ready.
        QFile::remove(path(QStringLiteral("probe.jsonl")));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("VELMORA_PROBE_MODE"), QStringLiteral("wait"));
        // Asks for the extra report on closing. It is set in this test alone, so the counts in the
        // other tests do not include it.
        env.insert(QStringLiteral("VELMORA_PROBE_REPORT_CLOSE"), QStringLiteral("1"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(m_program, QStringList {});
        ASSERT_TRUE(testing_support::waitUntil([this] { return !reports().isEmpty(); }, 15000));
        // The first report has to be there before the signal goes out, because a signal that
        // arrives before the program handles it kills the process by default.
        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(15000));
        // QProcess reports a process killed by a signal as CrashExit, so this tells an orderly end
        // from a sudden one.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
        const auto got = reports();
        ASSERT_EQ(got.size(), 2) << signal;
        EXPECT_EQ(got[1][QStringLiteral("event")].toString(), QStringLiteral("closed")) << signal;
    }
}

TEST_F(ProgramFixture, AProgramWithAHomeOfItsOwnStartsBesideTheFirstInTheSameRuntimeFolder)
{
    QProcessEnvironment env = homeEnvironment(QStringLiteral("home-kasa"));
    env.insert(QStringLiteral("VELMORA_PROBE_MODE"), QStringLiteral("wait"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(m_program, QStringList {});
    ASSERT_TRUE(testing_support::waitUntil([this] { return !reports().isEmpty(); }, 15000));

    // Same runtime folder and configuration variables, another home: its own program.
    QByteArray said;
    // This environment has no wait mode, so the second program runs to its end and run() can
    // return.
    EXPECT_EQ(run({QStringLiteral("garson")}, homeEnvironment(QStringLiteral("home-garson")), &said), 0);
    EXPECT_FALSE(said.contains("handed over")) << said.toStdString();
    auto got = reports();
    // Both programs write to the same report file, and its lines follow the order of the starts.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1][QStringLiteral("event")].toString(), QStringLiteral("started"));
    EXPECT_EQ(arrayTexts(got[1][QStringLiteral("arguments")]), QStringList {QStringLiteral("garson")});
    // Had the second start reached the first program, the hand-over would have ended its wait
    // mode.
    EXPECT_EQ(first.state(), QProcess::Running);

    // A start in the first one's home still goes to it.
    EXPECT_EQ(run({QStringLiteral("kasa")}, homeEnvironment(QStringLiteral("home-kasa"))), 0);
    // The hand-over ends the wait of the first program. Its report is read after the process has
    // gone, so the line must already be in the file.
    ASSERT_TRUE(first.waitForFinished(15000));
    got = reports();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[2][QStringLiteral("event")].toString(), QStringLiteral("forwarded"));
    EXPECT_EQ(arrayTexts(got[2][QStringLiteral("arguments")]), QStringList {QStringLiteral("kasa")});
}

TEST_F(ProgramFixture, LowGraphicsLevelSwitchesToSoftwareAndRestartsOnce)
{
    // The exit code belongs to the process that wrote the entry and started its successor, not to
    // the one that runs the application.
    EXPECT_EQ(run({QStringLiteral("x")}, environment(QStringLiteral("9300"))), 0);
    // The restarted process runs on its own; wait for it to report.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !reports().isEmpty(); }, 15000));
    // And no second report follows: every process of the program has ended.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !programRunning(); }, 15000));
    const auto got = reports();
    // One report means that the first process made way before it started the application.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0][QStringLiteral("software")].toString(), QStringLiteral("1"));
    EXPECT_EQ(arrayTexts(got[0][QStringLiteral("arguments")]), QStringList {QStringLiteral("x")});

    // The user registry is kept in an INI file here, below XDG_CONFIG_HOME, with the same key path
    // as on Windows.
    QSettings registry(path(QStringLiteral("config/Velmora/user-registry.ini")), QSettings::IniFormat);
    registry.beginGroup(QStringLiteral("Software/Microsoft/Direct3D/Application0"));
    EXPECT_EQ(registry.value(QStringLiteral("Name")).toString(), QStringLiteral("velmora_divavuda"));
    EXPECT_EQ(registry.value(QStringLiteral("D3DBehaviors")).toString(), QStringLiteral("ForceWARP=1"));
    // This marker lets later starts recognise the entry as their own. Without it the entry would
    // count as foreign and the program would stay with hardware.
    EXPECT_EQ(registry.value(QStringLiteral("VelmoraSoftwareRendering")).toInt(), 1);

    QFile log(path(QStringLiteral("data/Velmora/graphics.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("velmora_divavuda: feature level 0x9300: software rendering set (Application0)\n")))
        << text.toStdString();
    // One line break means one entry: the restarted process found the setting in place and had
    // nothing to log.
    EXPECT_EQ(text.count(u'\n'), 1);

    // Later starts find the entry and neither probe nor restart.
    QFile::remove(path(QStringLiteral("probe.jsonl")));
    // The level is still too low, so the stored entry is what prevents another switch. No restart
    // also means that the report is there as soon as run() returns, without polling.
    EXPECT_EQ(run({}, environment(QStringLiteral("9300"))), 0);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_EQ(reports()[0][QStringLiteral("software")].toString(), QStringLiteral("1"));
}

TEST_F(ProgramFixture, QtsOwnTextsAreTurkishFromTheStart)
{
    ASSERT_EQ(run({}, environment()), 0);
    const auto got = reports();
    ASSERT_EQ(got.size(), 1);
    // qtbase_tr.qm comes with qt6-translations-l10n (scripts/setup).
    EXPECT_EQ(got[0][QStringLiteral("cancelText")].toString(), QString::fromUtf8("İptal"));
    // These texts are checked for not being English, which leaves their exact Turkish wording
    // open. The test for empty text is needed because a missing field would pass the other checks.
    for (const char* key : {"openText", "lookInText", "fileNameText"}) {
        const QString text = got[0][QString::fromLatin1(key)].toString();
        EXPECT_FALSE(text.isEmpty()) << key;
        for (const char* english : {"Open", "Look in", "File name"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(english))) << key << ": " << text.toStdString();
    }
}

TEST_F(ProgramFixture, AnInstallerThatReopensTheProgramNamesTheVersionItInstalled)
{
    // A null handedOver stands for a start without the variable, and reported is the version that
    // the application must then see.
    struct Case {
        const char* handedOver;
        const char* reported;
    };
    // Only a plain version is taken; anything else leaves the build's own.
    for (const Case& c : {Case {nullptr, VELMORA_VERSION_TEXT}, Case {"0.2.0", "0.2.0"}, Case {" 1.4 ", "1.4"},
                          Case {"0.2.0; rm -rf", VELMORA_VERSION_TEXT}, Case {"", VELMORA_VERSION_TEXT}}) {
        // Removes the report of the previous row, so that exactly one is expected after each run.
        // Among the rows, " 1.4 " is trimmed to "1.4", while "0.2.0; rm -rf" is turned down as a
        // whole and not shortened to its valid beginning.
        QFile::remove(path(QStringLiteral("probe.jsonl")));
        QProcessEnvironment env = environment();
        if (c.handedOver)
            env.insert(QStringLiteral("VELMORA_INSTALLED_VERSION"), QString::fromUtf8(c.handedOver));
        else
            env.remove(QStringLiteral("VELMORA_INSTALLED_VERSION"));
        ASSERT_EQ(run({}, env), 0);
        const auto got = reports();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0][QStringLiteral("version")].toString(), QString::fromUtf8(c.reported)) << (c.handedOver ? c.handedOver : "(none)");
    }
}
