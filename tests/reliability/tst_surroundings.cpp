// Bad surroundings: the program started without a display, and losing its display while it
// runs, ends in one clear line with a failure code; without fonts it still comes up.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

namespace {

// An environment without any display, with a private runtime folder as a desktop session has.
QProcessEnvironment BareEnvironment(const QString& runtimeDir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return environment;
}

QStringList Lines(const QByteArray& output) {
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

// A virtual X display of its own for one test, ended when the object goes.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return;
        }
        // -displayfd: the server picks a free display number and writes it to standard output.
        // -noreset: the program must not lose the display because another client left.
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
        server_.waitForStarted(10000);
        QDeadlineTimer deadline(10000);
        while (!server_.canReadLine() && !deadline.hasExpired() &&
               server_.state() == QProcess::Running) {
            server_.waitForReadyRead(100);
        }
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty()) {
            name_ = QStringLiteral(":") + QString::fromLatin1(number);
        }
    }
    ~VirtualDisplay() {
        server_.kill();
        server_.waitForFinished(5000);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    QString Name() const { return name_; }

    // Whether a window with this title is mapped on the display; waits up to `milliseconds`.
    bool WaitForWindow(const QString& title, int milliseconds) const {
        const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
        QDeadlineTimer deadline(milliseconds);
        while (!xwininfo.isEmpty() && !deadline.hasExpired()) {
            QProcess probe;
            probe.start(xwininfo,
                        {QStringLiteral("-display"), name_, QStringLiteral("-name"), title});
            if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
                probe.readAllStandardOutput().contains("IsViewable")) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    void End(int signal) {
        ::kill(pid_t(server_.processId()), signal);
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
    QString name_;
};

struct Ending {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = 0;
    QStringList errorLines;
};

Ending WaitForEnd(QProcess& program, int milliseconds) {
    Ending ending;
    ending.finished = program.waitForFinished(milliseconds);
    if (!ending.finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    ending.status = program.exitStatus();
    ending.code = program.exitCode();
    ending.errorLines = Lines(program.readAllStandardError());
    return ending;
}

} // namespace

class SurroundingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(runtimeDir_.isValid()); }

    void withoutADisplayItEndsInOneLine_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::newRow("nothing set") << QString() << QString();
        QTest::newRow("xcb asked for, no DISPLAY") << QStringLiteral("xcb") << QString();
        QTest::newRow("DISPLAY names no server") << QString() << QStringLiteral(":97");
    }
    void withoutADisplayItEndsInOneLine() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QProcessEnvironment environment = BareEnvironment(runtimeDir_.path());
        if (!platform.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZAJIC_PROGRAM), {});
        const Ending ending = WaitForEnd(program, 20000);
        QVERIFY2(ending.finished, "the program did not end");
        QCOMPARE(ending.status, QProcess::NormalExit);
        QCOMPARE(ending.code, 1);
        QCOMPARE(ending.errorLines.size(), 1);
        QVERIFY2(ending.errorLines.front().contains(QLatin1StringView("no display")),
                 qPrintable(ending.errorLines.front()));
    }

    void losingTheDisplayEndsInOneLine_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("display server terminated") << int(SIGTERM);
        QTest::newRow("display server killed") << int(SIGKILL);
    }
    void losingTheDisplayEndsInOneLine() {
        QFETCH(int, signal);
        VirtualDisplay display;
        QVERIFY2(!display.Name().isEmpty(), "Xvfb did not start");
        QProcessEnvironment environment = BareEnvironment(runtimeDir_.path());
        environment.insert(QStringLiteral("DISPLAY"), display.Name());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZAJIC_PROGRAM), {});
        QVERIFY2(display.WaitForWindow(QStringLiteral("Zajíc"), 20000),
                 "the hare window did not appear");
        display.End(signal);
        const Ending ending = WaitForEnd(program, 20000);
        QVERIFY2(ending.finished, "the program did not end without its display");
        QCOMPARE(ending.status, QProcess::NormalExit); // no abort, no crash, no core dump
        QVERIFY(ending.code != 0);
        QCOMPARE(ending.errorLines.size(), 1);
        QVERIFY2(ending.errorLines.front().contains(QLatin1StringView("lost its display")),
                 qPrintable(ending.errorLines.front()));
    }

    // With a font configuration that offers no font at all, the program still starts, shows
    // its window and keeps running until it is told to end.
    void withoutFontsItStillComesUp() {
        VirtualDisplay display;
        QVERIFY2(!display.Name().isEmpty(), "Xvfb did not start");
        QTemporaryDir fontless;
        QVERIFY(fontless.isValid());
        const QString config = fontless.filePath(QStringLiteral("fonts.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>" + fontless.path().toUtf8() +
                   "</cachedir>\n</fontconfig>\n");
        file.close();
        QProcessEnvironment environment = BareEnvironment(runtimeDir_.path());
        environment.insert(QStringLiteral("DISPLAY"), display.Name());
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZAJIC_PROGRAM), {});
        QVERIFY2(display.WaitForWindow(QStringLiteral("Zajíc"), 20000),
                 "the hare window did not appear without fonts");
        QTest::qWait(500); // painting happens now; a crash in it would end the process
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished(5000);
    }

private:
    QTemporaryDir runtimeDir_;
};

QTEST_GUILESS_MAIN(SurroundingsTest)
#include "tst_surroundings.moc"
