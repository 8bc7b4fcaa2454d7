// Files moved with the PC tool to and from the running application on the
// simulated board.
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/e2e/running_app.h"

using namespace e2e;

namespace {

bool writeBoardFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::string md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(RunningApp, AnUploadedApplicationIsActivatedByRegister14) {
    const QString root = dir.path();
    const std::string tool = "--port " + std::to_string(port) + " ";
    const QByteArray newApp = QByteArray("the uploaded application ").repeated(8000);  // 200 kB
    ASSERT_TRUE(writeBoardFile(root + "/upload.bin", newApp));
    const QByteArray oldApp = boardFile(root + "/data/app/kelR27N");

    std::string said;
    ASSERT_EQ(kelctl(tool + "put app " + root.toStdString() + "/upload.bin", said), 0) << said;
    EXPECT_NE(said.find(md5Hex(newApp)), std::string::npos) << said;
    // Written beside the running application, which stays until activated.
    EXPECT_EQ(boardFile(root + "/data/app/kelR27N2"), newApp);
    EXPECT_EQ(boardFile(root + "/data/app/kelR27N"), oldApp);

    ASSERT_EQ(kelctl(tool + "write-reg 14 1 --mask 1", said), 0) << said;
    EXPECT_EQ(boardFile(root + "/data/app/kelR27N"), newApp);
    EXPECT_FALSE(QFile::exists(root + "/data/app/kelR27N2"));
    EXPECT_TRUE(waitFor([&] { return boardFile(root + "/sim/shell.log").contains("reboot"); }))
        << appLog();
}

// The panel shows its update screen while an application or kernel comes in;
// the tool ends it: by the restart that runs the new file, or, without one,
// by ending the indication and saying what to run next.
TEST_F(RunningApp, AKernelOrApplicationUploadLeavesNoUpdateScreenBehind) {
    const QString root = dir.path();
    const std::string tool = "--port " + std::to_string(port) + " ";
    const QByteArray kernel = QByteArray("kernel image ").repeated(4000);
    ASSERT_TRUE(writeBoardFile(root + "/kernel.bin", kernel));
    std::string said;
    ASSERT_EQ(kelctl(tool + "put kernel " + root.toStdString() + "/kernel.bin", said), 0) << said;
    EXPECT_NE(said.find("kelctl write-reg 14 2"), std::string::npos) << said;
    std::string log = appLog();
    const size_t on = log.find("update indication on");
    ASSERT_NE(on, std::string::npos) << log;
    EXPECT_NE(log.find("update indication off", on), std::string::npos) << log;
    EXPECT_FALSE(boardFile(root + "/sim/shell.log").contains("reboot"));

    const QByteArray newApp = QByteArray("the uploaded application ").repeated(800);
    ASSERT_TRUE(writeBoardFile(root + "/upload.bin", newApp));
    ASSERT_EQ(kelctl(tool + "put app " + root.toStdString() + "/upload.bin --activate", said), 0)
        << said;
    EXPECT_NE(said.find("restarts"), std::string::npos) << said;
    EXPECT_EQ(boardFile(root + "/data/app/kelR27N"), newApp);
    EXPECT_TRUE(waitFor([&] { return boardFile(root + "/sim/shell.log").contains("reboot"); }))
        << appLog();
    EXPECT_EQ(kelctl(tool + "put alias " + root.toStdString() + "/upload.bin --activate", said), 2)
        << said;
}

TEST_F(RunningApp, TheAliasFileReadsBackWithAMatchingDigest) {
    const QString root = dir.path();
    const std::string tool = "--port " + std::to_string(port) + " ";
    const QByteArray alias =
        R"({"source":[{"did":"0","valid":"on","name":"stage left"}],"usermode":[],)"
        R"("win":[],"crop":[]})" +
        QByteArray(" ").repeated(70000);  // more than one block
    ASSERT_TRUE(writeBoardFile(root + "/data/configs/alias.json", alias));

    std::string said;
    const std::string out = root.toStdString() + "/alias-copy.json";
    ASSERT_EQ(kelctl(tool + "--json get alias --out " + out, said), 0) << said;
    EXPECT_EQ(boardFile(QString::fromStdString(out)), alias);
    EXPECT_NE(said.find("\"md5\":\"" + md5Hex(alias) + "\""), std::string::npos) << said;

    // A new file goes up and comes back the same, also in small blocks.
    const QByteArray names = alias + "\n";
    ASSERT_TRUE(writeBoardFile(root + "/names.json", names));
    ASSERT_EQ(kelctl(tool + "put alias " + root.toStdString() + "/names.json", said), 0) << said;
    EXPECT_EQ(boardFile(root + "/data/configs/alias.json"), names);
    ASSERT_EQ(kelctl(tool + "get alias --block 1000 --out " + out, said), 0) << said;
    EXPECT_EQ(boardFile(QString::fromStdString(out)), names);
}

// The same read over the serial line and over UDP: the digest each link's
// read ends with matches the file.
TEST_F(RunningApp, TheAliasFileReadsBackOverTheSerialLineAndUdp) {
    const QString root = dir.path();
    const QByteArray alias = R"({"source":[{"did":"1","valid":"on","name":"HDMI side"}]})" +
                             QByteArray("\n").repeated(3000);
    ASSERT_TRUE(writeBoardFile(root + "/data/configs/alias.json", alias));
    const std::string links[] = {"--serial " + root.toStdString() + "/sim/ttyS2",
                                 "--udp --port " + std::to_string(udpPort)};
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        std::string said;
        const std::string out = root.toStdString() + "/alias-copy.json";
        QFile::remove(QString::fromStdString(out));
        ASSERT_EQ(kelctl(link + " --json get alias --out " + out, said), 0) << said;
        EXPECT_EQ(boardFile(QString::fromStdString(out)), alias);
        EXPECT_NE(said.find("\"md5\":\"" + md5Hex(alias) + "\""), std::string::npos) << said;
    }
}

// A file or folder of the data folder swapped for a link to somewhere else
// leads no read there, whichever link the tool comes by.
TEST_F(RunningApp, NoReadFollowsALinkOutOfTheDataFolder) {
    const QString root = dir.path();
    QTemporaryDir outside;
    ASSERT_TRUE(writeBoardFile(outside.path() + "/passwd", "root:x:0:0::/root:/bin/sh\n"));
    ASSERT_TRUE(writeBoardFile(outside.path() + "/secret.json", R"({"secret": 1})"));
    struct Plant {
        const char* what;
        const char* link;  // under the root, made a link to the outside file or folder
        const char* to;    // "" for the outside folder itself
        const char* get;
    } plants[] = {
        {"recovery folder", "/data/rcvrecovery", "", "get recovery passwd"},
        {"alias file", "/data/configs/alias.json", "/secret.json", "get alias"},
        {"mode menu file", "/data/modes/MO0a.json", "/secret.json", "get mode 10"},
    };
    for (const Plant& p : plants) {
        QDir(root + p.link).removeRecursively();
        QFile::remove(root + p.link);
        QDir().mkpath(QFileInfo(root + p.link).absolutePath());
        ASSERT_TRUE(QFile::link(outside.path() + p.to, root + p.link)) << p.what;
    }
    const std::string links[] = {"--port " + std::to_string(port),
                                 "--serial " + root.toStdString() + "/sim/ttyS2",
                                 "--udp --port " + std::to_string(udpPort)};
    const std::string out = root.toStdString() + "/read-out";
    for (const Plant& p : plants) {
        for (const std::string& link : links) {
            SCOPED_TRACE(std::string(p.what) + " over " + link);
            std::string said;
            EXPECT_EQ(kelctl(link + " " + p.get + " --out " + out, said), 8) << said;
            EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
            QFile::remove(QString::fromStdString(out));
        }
    }
}

// Register 14 opens up the application folder for the launcher: only the
// files the application keeps there, never one that is also somewhere else.
TEST_F(RunningApp, Register14OpensUpNoFileOutsideTheApplicationFolder) {
    const QString root = dir.path();
    QTemporaryDir outside;  // on the same file system as the root, for a hard link
    const QString secret = outside.path() + "/shadow";
    const QString other = outside.path() + "/other";
    ASSERT_TRUE(writeBoardFile(secret, "secret"));
    ASSERT_TRUE(writeBoardFile(other, "other"));
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(root + "/data/app"));
    ASSERT_TRUE(writeBoardFile(root + "/data/app/kelR27N2", "the uploaded application"));
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(),
                     QFile::encodeName(root + "/data/app/hard").constData()),
              0);
    ASSERT_TRUE(QFile::link(other, root + "/data/app/soft"));

    std::string said;
    ASSERT_EQ(kelctl("--port " + std::to_string(port) + " write-reg 14 1 --mask 1", said), 0)
        << said;
    EXPECT_EQ(boardFile(root + "/data/app/kelR27N"), "the uploaded application");
    EXPECT_EQ(modeOf(root + "/data/app/kelR27N"), 0777u);
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(modeOf(other), 0600u);
}

TEST_F(RunningApp, AFileTheProcessorDoesNotHaveIsReported) {
    const std::string tool = "--port " + std::to_string(port) + " ";
    const std::string out = dir.path().toStdString() + "/none";
    std::string said;
    EXPECT_EQ(kelctl(tool + "get recovery missing --out " + out, said), 8) << said;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    EXPECT_EQ(kelctl(tool + "get mode 17", said), 2) << said;
    EXPECT_EQ(kelctl(tool + "put kernel", said), 2) << said;
}

}  // namespace
