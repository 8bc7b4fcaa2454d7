// Opening up the application folder for the launcher never reaches a file
// outside it, even one swapped in between the listing and the change.
#include "core/app_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/test_root.h"

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AppInstall, ALinkSwappedInAfterTheListingIsNotFollowed) {
    TestRoot root;
    QTemporaryDir outside;
    const QString secret = outside.path() + "/shadow";
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    ASSERT_TRUE(root.writeFile("/data/app/kelR27N", "the application"));
    const QByteArray folderPath = QFile::encodeName(root.path("/data/app"));
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct stat listed {};
    ASSERT_EQ(::fstatat(folder, "kelR27N", &listed, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_TRUE(S_ISREG(listed.st_mode));

    // Swapped for a link between the listing and the change.
    ASSERT_TRUE(QFile::remove(root.path("/data/app/kelR27N")));
    ASSERT_TRUE(QFile::link(secret, root.path("/data/app/kelR27N")));
    AppInstall::openUpListedFile(folder, "kelR27N", listed);
    ::close(folder);
    EXPECT_EQ(modeOf(secret), 0600u);
}

}  // namespace
