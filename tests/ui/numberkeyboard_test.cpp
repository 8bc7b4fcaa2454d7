// The number pad driven by panel keys: what the display reads, what OK hands
// to the page, where the focus stays, and when the pad goes away.
#include "ui/numberkeyboard.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <memory>

#include "core/global.h"
#include "tests/ui/panel_keys_driver.h"
#include "ui/my_lineedit.h"

namespace {

using panel_test::top;
using panel_test::type;

class NumberKeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panel_test::ensureApplication(); }
    void SetUp() override {
        g_language = 1;
        emitted.clear();
        pad = std::make_unique<NumberKeyboard>();
        QObject::connect(pad.get(), &NumberKeyboard::sendKeyBoardUIDataToLineEdit,
                         [this](const QString& text) { emitted << text; });
    }
    void TearDown() override { pad.reset(); }
    // As a page opens it: title and value, then modal without blocking.
    void showPad(const QString& value) {
        pad->label_show("W", value);
        pad->open();
        ASSERT_EQ(top(), pad.get());
    }
    QPushButton* button(const char* name) { return pad->findChild<QPushButton*>(name); }

    std::unique_ptr<NumberKeyboard> pad;
    QStringList emitted;
};

struct KeyCase {
    const char* what;
    const char* shown;  // value given to label_show
    const char* keys;   // L R O B, sent to the pad while it is open
    const char* display;
    QStringList emitted;
    int focus;
    bool stillOpen;
};

// Ring: 0-8 keys 1-9, 9 key 0, 10 C, 11 X, 12 Close, 13 OK.
const KeyCase kKeyCases[] = {
    {"digits 2 5 6 replace the shown value, OK hands them over",
     "1920",
     "R O RRR O R O RRRRRRRR O",
     "256",
     {"256"},
     13,
     false},
    {"9 then 0 reads 90", "", "RRRRRRRR O R O", "90", {}, 9, true},
    {"0 then 9 then 0 reads 090", "", "RRRRRRRRR O L O R O", "090", {}, 9, true},
    {"OK without typing hands over the shown value", "1920", "L O", "1920", {"1920"}, 13, false},
    {"Left from key 1 reaches OK, Right from OK key 1", "5", "L R O", "1", {}, 0, true},
    {"delete on one character leaves the display empty", "7", "RRRRRRRRRRR O", "", {}, 11, true},
    {"delete keeps the rest, a digit is then appended to it",
     "1920",
     "RRRRRRRRRRR O RRR O",
     "1921",
     {},
     0,
     true},
    {"clear shows 0, the next digit replaces it", "1920", "RRRRRRRRRR O RRRR O", "1", {}, 0, true},
    {"Back hides without handing over", "1920", "R O B", "2", {}, 1, false},
    {"Close hides without handing over", "1920", "R O LLL O", "2", {}, 12, false},
    {"keys after the pad is hidden do nothing", "1920", "B R O", "1920", {}, 0, false},
};

TEST_F(NumberKeyboardTest, KeySequences) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        showPad(c.shown);
        type(c.keys);
        EXPECT_EQ(pad->displayText(), c.display);
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(pad->focusIndex(), c.focus);
        EXPECT_EQ(pad->isVisible(), c.stillOpen);
        EXPECT_EQ(top() == pad.get(), c.stillOpen);
        pad->hide();
    }
}

TEST_F(NumberKeyboardTest, FocusIsKeptFromOneUseToTheNextAndTheEntryStartsAnew) {
    showPad("1920");
    type("R O LLL");  // "2", focus on close (index 12)
    type("O");
    ASSERT_FALSE(pad->isVisible());
    showPad("64");
    EXPECT_EQ(pad->focusIndex(), NumberKeyboard::Close);
    EXPECT_EQ(pad->displayText(), "64");
    type("RR O RRRRRRRRRRRRR O");  // key 1, then OK
    EXPECT_EQ(emitted, QStringList{"1"});
}

TEST_F(NumberKeyboardTest, TouchReachesClearDeleteOkAndClose) {
    showPad("1920");
    button("ButtonX")->click();
    EXPECT_EQ(pad->displayText(), "192");
    button("Button_ok")->click();
    EXPECT_EQ(emitted, QStringList{"192"});
    EXPECT_FALSE(pad->isVisible());

    showPad("1920");
    button("ButtonC")->click();
    EXPECT_EQ(pad->displayText(), "0");
    button("Button_close")->click();
    EXPECT_FALSE(pad->isVisible());
    EXPECT_EQ(emitted, QStringList{"192"});
}

TEST_F(NumberKeyboardTest, CancelAndOkFollowTheLanguage) {
    struct Texts {
        int language;
        const char* cancel;
        const char* ok;
    };
    const Texts cases[] = {{0, "取消", "确定"},
                           {1, "Cancle", "OK"},
                           {2, "Отмена", "OK"},
                           {3, "Hủy bỏ", "Đồng ý"},
                           {5, "Cancle", "OK"}};
    for (const Texts& t : cases) {
        SCOPED_TRACE(t.language);
        g_language = static_cast<uint8_t>(t.language);
        pad->label_show("key", "**********");
        EXPECT_EQ(button("Button_close")->text(), QString::fromUtf8(t.cancel));
        EXPECT_EQ(button("Button_ok")->text(), QString::fromUtf8(t.ok));
    }
    g_language = 1;
}

// A field of a page: touching it asks for the pad with the field's text, and
// only OK writes the result back.
TEST_F(NumberKeyboardTest, FieldTouchedOpensThePadAndKeepsItsTextUnlessOk) {
    My_lineEdit field;
    field.setText("1920");
    QObject::connect(&field, &My_lineEdit::send_show, [this](const QString& text) {
        pad->label_show("W", text);
        pad->open();
    });
    QObject::connect(pad.get(), &NumberKeyboard::sendKeyBoardUIDataToLineEdit, &field,
                     &QLineEdit::setText);
    auto touch = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&field, &press);
    };
    touch();
    ASSERT_EQ(top(), pad.get());
    EXPECT_EQ(pad->displayText(), "1920");
    type("R O B");
    EXPECT_EQ(field.text(), "1920");
    touch();
    type("O LL O");  // focus is still on key 2; two to the left is OK
    EXPECT_EQ(field.text(), "2");
}

}  // namespace
