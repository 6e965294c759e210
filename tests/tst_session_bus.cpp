// SPDX-License-Identifier: GPL-3.0-or-later
// The session-bus check made before the toolkit connects: a bus that accepts connections and
// never answers is told from one that answers and from addresses libdbus gives up on at once.
#include "session_bus.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kPatience{300};

// A listening unix socket at a path or an abstract name. It never accepts, so a client's
// connect and first message succeed and no answer ever comes; unless `answer` is set, when it
// accepts one client and answers its handshake as a bus does.
class TListener {
public:
    TListener(const std::string& name, bool abstract, bool answer)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
        , path_(abstract ? std::string() : name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto length =
            socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(fd_, 4) == 0;
        if (answer && listening_) {
            answering_ = std::thread([this] { AnswerOneClient(); });
        }
    }
    ~TListener() {
        if (answering_.joinable()) {
            answering_.join();
        }
        ::close(fd_);
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    bool Listening() const { return listening_; }

private:
    void AnswerOneClient() const {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, 5000) != 1) {
            return;
        }
        const int client = ::accept(fd_, nullptr, nullptr);
        char request[128];
        if (::read(client, request, sizeof request) > 0) {
            constexpr char kOk[] = "OK 0123456789abcdef0123456789abcdef\r\n";
            [[maybe_unused]] const auto written = ::write(client, kOk, sizeof kOk - 1);
        }
        ::close(client);
    }

    int fd_;
    std::string path_;
    bool listening_ = false;
    std::thread answering_;
};

} // namespace

class SessionBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void silentBusesAreToldFromOthers_data() {
        QTest::addColumn<QString>("listener"); // "", "silent" or "answering"
        QTest::addColumn<bool>("abstract");    // the listener's kind of name
        QTest::addColumn<QString>("address");  // @ stands for the listener's name
        QTest::addColumn<bool>("answers");
        QTest::newRow("silent socket at a path") << "silent" << false << "unix:path=@" << false;
        QTest::newRow("silent abstract socket") << "silent" << true << "unix:abstract=@" << false;
        QTest::newRow("silent, with a guid after the path")
            << "silent" << false << "unix:path=@,guid=0123456789abcdef" << false;
        QTest::newRow("silent, first of a list")
            << "silent" << false << "unix:path=@;unix:path=/nonexistent" << false;
        QTest::newRow("answering socket") << "answering" << false << "unix:path=@" << true;
        QTest::newRow("answering abstract socket")
            << "answering" << true << "unix:abstract=@" << true;
        QTest::newRow("nothing at the path") << "" << false << "unix:path=@" << true;
        QTest::newRow("not a socket") << "" << false << "unix:path=/dev/null" << true;
        QTest::newRow("another transport first")
            << "silent" << false << "tcp:host=localhost,port=1;unix:path=@" << true;
        QTest::newRow("no address at all") << "" << false << "" << true;
    }
    void silentBusesAreToldFromOthers() {
        QFETCH(QString, listener);
        QFETCH(bool, abstract);
        QFETCH(QString, address);
        QFETCH(bool, answers);
        // A name with a ',' and a '%' shows the escapes are read: %2c and %25 in the address.
        const std::string name = (abstract ? QStringLiteral("zajic-test-%1,%").arg(::getpid())
                                           : folder_.filePath(QStringLiteral("bus,%")))
                                     .toStdString();
        std::optional<TListener> server;
        if (!listener.isEmpty()) {
            server.emplace(name, abstract, listener == QStringLiteral("answering"));
            QVERIFY(server->Listening());
        }
        const QString escaped = QString::fromStdString(name)
                                    .replace(QLatin1Char('%'), QStringLiteral("%25"))
                                    .replace(QLatin1Char(','), QStringLiteral("%2c"));
        const std::string full = address.replace(QLatin1Char('@'), escaped).toStdString();
        QCOMPARE(SessionBusAnswers(full, kPatience), answers);
    }

private:
    QTemporaryDir folder_;
};

QTEST_GUILESS_MAIN(SessionBusTest)
#include "tst_session_bus.moc"
