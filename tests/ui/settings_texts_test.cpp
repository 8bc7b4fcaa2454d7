// Every text of the settings pages fits its widget in all four languages.
#include <algorithm>

#include "tests/ui/settings_page_fixture.h"
#include "ui/language.h"

namespace {

TEST_F(SettingsPageTest, EveryTextFitsInEveryLanguage) {
    const int pages[] = {PageId::LedSet,    PageId::NetSet,      PageId::LinkWlan,
                         PageId::LinkCom,   PageId::LcdShow,     PageId::Factory,
                         PageId::Quality,   PageId::Temperature, PageId::OtherSetup,
                         PageId::FactoryAge};
    for (int language = 0; language < 4; ++language) {
        g_language = static_cast<uint8_t>(language);
        for (int id : pages) {
            SCOPED_TRACE(testing::Message() << "page " << id << " language " << language);
            ASSERT_TRUE(showPage(id, nullptr));
            QWidget* page = Pages::open(id);
            // Rich text (the ageing page's coloured link state) is measured
            // as its markup: not a text of the page.
            QStringList clipped = clippedTexts(page);
            clipped.erase(std::remove_if(clipped.begin(), clipped.end(),
                                         [](const QString& t) { return t.startsWith("<font"); }),
                          clipped.end());
            // Every entry of a choice box fits beside its (hidden) arrow.
            for (QComboBox* box : page->findChildren<QComboBox*>()) {
                box->ensurePolished();
                const QFontMetrics fm(box->font());
                for (int i = 0; i < box->count(); ++i)
                    if (fm.horizontalAdvance(box->itemText(i)) > box->width() - 24)
                        clipped << box->itemText(i);
            }
            EXPECT_EQ(clipped, QStringList());
            if (auto* form = qobject_cast<FormPage*>(page)) {
                EXPECT_FALSE(form->titleText().isEmpty());
            }
            delete page;
            flushDeletes();
        }
    }
}

}  // namespace
