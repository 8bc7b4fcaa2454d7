// File transfers over the TCP control link: each belongs to the client that
// started it, and a client that leaves mid-way frees the processor at once.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>
#include <thread>

#include "core/global.h"
#include "protocol/file_transfer.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "tools/kelctl/file_transfer.h"
#include "transport/network_manage.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

class FileTransferLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileTransfer::reset();
        networkManage::Options o;
        o.listenAddress = "127.0.0.1";
        o.port = 0;
        net = std::make_unique<networkManage>(o, card);
        ASSERT_EQ(net->initialize(), 0);
    }
    void TearDown() override {
        net.reset();
        FileTransfer::reset();
    }
    std::unique_ptr<kelctl::Client> connect() {
        auto c = std::make_unique<kelctl::Client>();
        EXPECT_EQ(c->connect("127.0.0.1", net->port(), 2000), kelctl::Status::Ok) << c->error();
        return c;
    }
    // Status, sub-command and error code of the answer to `body`.
    static Bytes ask(kelctl::Client& c, const Bytes& body) {
        kelctl::Answer a;
        EXPECT_EQ(c.transact(body, a), kelctl::Status::Ok) << c.error();
        return Bytes(a.body.begin() + 10, a.body.begin() + std::min<size_t>(13, a.body.size()));
    }
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    }

    TestRoot root;
    FakeCard card;
    std::unique_ptr<networkManage> net;
    const uint16_t local = kelctl::kLocalAddress;
};

TEST_F(FileTransferLinkTest, AClientThatLeavesMidWayFreesTheProcessorAndLeavesNoFile) {
    kelctl::FileSpec alias;
    std::string why;
    ASSERT_TRUE(kelctl::parseFileSpec({"alias"}, false, alias, why));
    const Bytes data(3000, 0x33);

    auto first = connect();
    auto second = connect();
    ASSERT_EQ(ask(*first, kelctl::writeStartBody(local, alias, 3000)), (Bytes{0, 1, 0}));
    ASSERT_EQ(ask(*first, kelctl::writeBlockBody(local, 0, data.data(), 1000)), (Bytes{0, 2}));
    // The second client is refused while the first one is there and busy.
    EXPECT_EQ(ask(*second, kelctl::writeStartBody(local, alias, 10)),
              (Bytes{1, 1, FileTransfer::Busy}));
    EXPECT_EQ(ask(*second, kelctl::writeBlockBody(local, 0, data.data(), 10)),
              (Bytes{1, 2, FileTransfer::Busy}));

    first->close();
    ASSERT_TRUE(waitFor([&] { return !FileTransfer::active(); }));
    EXPECT_FALSE(QFile::exists(root.path("/data/configs/alias.json")));
    // No time-out to sit out: the transfer went with its client.
    kelctl::TransferResult r = kelctl::putFile(*second, local, alias, Bytes(10, 0x44), 4);
    EXPECT_EQ(r.status, kelctl::Status::Ok) << r.error;
    EXPECT_EQ(root.readFile("/data/configs/alias.json"), QByteArray(10, 0x44));
}

}  // namespace
