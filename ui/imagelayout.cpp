/*
 * Shows the four display windows read-only: each one's state, name, source, position, size, mirror
 * mode and dot-by-dot entry. All of it is drawn from the ParamImage snapshot kept in drawn_, not
 * from live parameters. selectWindow moves the orange frame and redraws both text groups.
 * syncUpdate takes a fresh snapshot and redraws only after a language change or when the snapshot
 * differs from drawn_. g_imagelayout points at the live instance, and only that instance clears
 * it.
 */
#include "ui/imagelayout.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>

#include "core/kelrampara.h"
#include "ui/field_sheets.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/source_items.h"
#include "ui/text_label.h"
#include "video/json_parse.h"

ImageLayout* g_imagelayout = nullptr;

namespace M = ImageMap;

namespace {
// One tile colour per window, indexed by window number 0 to 3.
const char* const kTileSheet[ImageLayout::kWindows] = {
    "background-color: #867AE9;color: rgb(255, 255, 255);font: 16px",
    "background-color: #EBA83A;color: rgb(255, 255, 255);font: 16px",
    "background-color: #005A8D;color: rgb(255, 255, 255);font: 16px",
    "background-color: #FF96AD;color: rgb(255, 255, 255);font: 16px"};
const char* const kFrameSheet = "border:2px solid rgb(255,171,84);background:transparent;";
const char* const kTextSheet = "color: rgb(255, 255, 255);font: 12px;";
const char* const kCaptionSheet = "color: rgb(255, 255, 255);font: 11px;";
const char* const kComboSheet =
    "QComboBox{color:rgb(255,255,255);background-color: rgb(33, 36, 53);border:1px solid "
    "#CCCCCC;font: 12px;}\nQComboBox:drop-down{\nborder-style:none\n}";

QString mirrorPath(int mode, bool on) {
    // Modes are numbered from 1 in the file names: mode 0 switched off gives
    // ":/png/mirror1_off.png".
    return QString(":/png/mirror%1_%2.png").arg(mode + 1).arg(on ? "on" : "off");
}
}  // namespace

ImageLayout::ImageLayout(QWidget* parent) : Page(PageId::ImageLayout, "ImageLayout", parent) {
    g_imagelayout = this;
    title_ = textLabel(this, QRect(0, 4, 320, 26), "color: rgb(255, 255, 255);font: 16px;",
                       Qt::AlignCenter);
    for (int w = 0; w < kWindows; ++w) {
        // Tiles sit 51 px apart starting at x 10. selectWindow uses the same 51 px step for the
        // frame, 3 px further left and up, so the frame encloses the tile.
        tiles_[w] = textLabel(this, QRect(10 + 51 * w, 42, 45, 43), kTileSheet[w], Qt::AlignCenter);
        tiles_[w]->setText(QString::number(w + 1));
        // A touch on a window shows it, as Left and Right do.
        auto* touch = new QPushButton(this);
        touch->setObjectName(QString("window_%1").arg(w + 1));
        // The touch button copies the tile's geometry, so it is created after the tile is placed.
        // It is flat and transparent so the tile colour shows through.
        touch->setGeometry(tiles_[w]->geometry());
        touch->setFlat(true);
        touch->setFocusPolicy(Qt::NoFocus);
        touch->setStyleSheet("background:transparent;border:none;");
        connect(touch, &QPushButton::clicked, this, [this, w] { selectWindow(w); });
    }
    frame_ = new QFrame(this);
    frame_->setStyleSheet(kFrameSheet);
    // selectWindow raises the frame above the touch buttons. Letting mouse events pass through
    // keeps the tile under the frame touchable.
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    state_ = textLabel(this, QRect(214, 40, 104, 48), "color: rgb(255, 255, 255);font: 11px;");
    state_->setWordWrap(true);
    name_ = textLabel(this, QRect(8, 92, 304, 18), kTextSheet);
    source_ = textLabel(this, QRect(8, 112, 304, 18), kTextSheet);
    for (int f = 0; f < 4; ++f) {
        // The fields form a 2x2 grid in Field order: X at top left, Y at top right, W at bottom
        // left, H at bottom right.
        const int x = f % 2 ? 164 : 8;
        const int y = f < 2 ? 134 : 160;
        fieldCaptions_[f] = textLabel(this, QRect(x, y, 60, 22), kTextSheet);
        fields_[f] =
            textLabel(this, QRect(x + 62, y, 84, 22), FieldSheets::kNormal, Qt::AlignCenter);
    }
    // The X and Y captions are the same in every language, so they are set once here. W and H come
    // from setTexts.
    fieldCaptions_[FieldX]->setText("X");
    fieldCaptions_[FieldY]->setText("Y");
    mirrorCaption_ = textLabel(this, QRect(8, 188, 114, 22), kCaptionSheet);
    for (int m = 0; m < 4; ++m) {
        mirrors_[m] = textLabel(this, QRect(124 + 48 * m, 186, 40, 26), "", Qt::AlignCenter);
        mirrors_[m]->setObjectName(QString("label_mirror%1").arg(m + 1));
        mirrors_[m]->setPixmap(QPixmap(mirrorPath(m, false)));
        // The "image" property records which path is shown, because the pixmap does not keep its
        // path; mirrorImage reads it back.
        mirrors_[m]->setProperty("image", mirrorPath(m, false));
    }
    dbdCaption_ = textLabel(this, QRect(8, 214, 114, 22), kCaptionSheet);
    dbd_ = new QComboBox(this);
    dbd_->setObjectName("comboBox_dbd");
    dbd_->setGeometry(124, 213, 188, 24);
    dbd_->setFocusPolicy(Qt::NoFocus);
    dbd_->setEnabled(false);  // shown only: the layout is set elsewhere
    dbd_->setStyleSheet(kComboSheet);

    // The snapshot must exist before selectWindow(0), which draws from drawn_.
    drawn_ = KelRamPara::pInstance()->snapshot();
    setTexts();
    selectWindow(0);
}

ImageLayout::~ImageLayout() {
    // The pointer is cleared only while it still names this instance, so a newer page's pointer is
    // not lost.
    if (g_imagelayout == this) g_imagelayout = nullptr;
}

QString ImageLayout::stateText() const { return state_->text(); }
QString ImageLayout::nameText() const { return name_->text(); }
QString ImageLayout::sourceText() const { return source_->text(); }
QString ImageLayout::fieldText(int field) const {
    return field >= 0 && field < 4 ? fields_[field]->text() : QString();
}
QString ImageLayout::mirrorImage(int mode) const {
    return mode >= 0 && mode < 4 ? mirrors_[mode]->property("image").toString() : QString();
}
int ImageLayout::dotByDotEntry() const { return dbd_->currentIndex(); }
QString ImageLayout::dotByDotText(int entry) const { return dbd_->itemText(entry); }

int ImageLayout::parentPageId() const { return PageId::Option; }
void ImageLayout::redrawParent() { Pages::redraw(PageId::Option); }
// Its opener too: a menu left open below would keep the keys from the user modes.
QVector<int> ImageLayout::modeAlsoCloses() const {
    return {PageId::AdvancedOption, PageId::Option};
}

bool ImageLayout::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
            // Adding kWindows - 1 instead of subtracting 1 keeps the value non-negative: Left from
            // 0 gives (0 + 3) % 4 = 3.
            selectWindow((window_ + kWindows - 1) % kWindows);
            return true;
        case PanelKey::Right:
            selectWindow((window_ + 1) % kWindows);
            return true;
        case PanelKey::Ok:
            return true;  // nothing to activate here
        default:
            return false;
    }
}

void ImageLayout::selectWindow(int window) {
    window_ = window;
    frame_->setGeometry(7 + 51 * window_, 39, 51, 49);
    // The frame was created after the tiles but before nothing else; raising it each time keeps it
    // drawn above the tiles and their touch buttons.
    frame_->raise();
    image_init();
    image_para_update();
}

void ImageLayout::setTexts() {
    title_->setText(Language::pick("画面布局", "Screen layout", "Расположение", "Bố cục màn hình"));
    dbdCaption_->setText(Language::pick("点对点", "DBD", "Пиксель к пикселю", "Điểm tới điểm"));
    fieldCaptions_[FieldW]->setText(Language::pick("宽", "W", "Ширина", "Rộng"));
    fieldCaptions_[FieldH]->setText(Language::pick("高", "H", "Высота", "Cao"));
    mirrorCaption_->setText(Language::pick("镜像", "mirror", "Отражение", "Ảnh phản chiếu"));
    // The entry is saved before the list is rebuilt in the new language and is put back
    // afterwards. The -1 of the first build, when the box is empty, becomes 0.
    const int entry = dbd_->currentIndex();
    dbd_->clear();
    dbd_->addItem(Language::pick("点对点关闭", "OFF", "Откл", "Đóng"));
    dbd_->addItem(Language::pick("点对点开启", "ON", "Вкл", "Mở"));
    dbd_->addItem(
        Language::pick("HD3,HD4水平拼接", "HD3,HD4 Hor", "Гор HD3,HD4", "Nối ngang HD3,HD4"));
    dbd_->addItem(
        Language::pick("HD3,HD4垂直拼接", "HD3,HD4 Ver", "Вер HD3,HD4", "Ghép dọc HD3,HD4"));
    dbd_->setCurrentIndex(entry < 0 ? 0 : entry);
}

void ImageLayout::language_changed() {
    setTexts();
    image_init();
    image_para_update();
}

void ImageLayout::image_init() {
    // Any nonzero enable value counts as on.
    const bool on = drawn_.get(M::window(window_).enable) != 0;
    state_->setText(Language::pick("画面状态:", "Image state:", "Состояние:", "Trạng thái:") +
                    (on ? Language::pick("开启", "ON", "Вкл", "Mở")
                        : Language::pick("关闭", "OFF", "Откл", "Đóng")));
}

void ImageLayout::image_para_update() {
    const M::WindowRecord rec = M::window(window_);
    ALIAS_PARA alias;
    // The alias name is used only when the lookup returns 0, is not "off" and has a name.
    // Otherwise the fallback "Image<n>" is shown, numbered from 1.
    if (JsonParse::pInstance()->get_json_alias_para(&alias, "win", window_) == 0 &&
        alias.valid != "off" && !alias.name.empty()) {
        name_->setText(Language::pick("名称:", "Name:", "Название:", "Tên:") +
                       QString::fromStdString(alias.name));
    } else {
        name_->setText(
            Language::pick("画面名称:画面%1", "Name:Image%1", "Название:Канал%1", "Tên:Hình ảnh%1")
                .arg(window_ + 1));
    }
    source_->setText(Language::pick("信源:", "Source:", "Источник:", "Nguồn tín hiệu:") +
                     windowSourceText(drawn_, window_));
    // The order matches Field, so fields_[0..3] receive x, y, width and height.
    const M::Field values[4] = {rec.x, rec.y, rec.width, rec.height};
    for (int f = 0; f < 4; ++f) fields_[f]->setText(QString::number(drawn_.get(values[f])));
    // Attribute values outside 0 to 3 leave the previous pictures, because mirror_select ignores
    // them.
    mirror_select(static_cast<int>(drawn_.get(rec.attribute)));
    int entry = 0;
    // With bit 0 of dotByDot clear the entry is 0 (OFF). With it set, dbdMode 8 gives entry 2, 9
    // gives entry 3 and any other mode gives 1 (ON), following the entry order built in setTexts.
    if (drawn_.get(rec.dotByDot) & 1) {
        switch (drawn_.get(rec.dbdMode)) {
            case 8:
                entry = 2;
                break;
            case 9:
                entry = 3;
                break;
            default:
                entry = 1;
                break;
        }
    }
    dbd_->setCurrentIndex(entry);
}

void ImageLayout::mirror_select(int mode) {
    if (mode < 0 || mode > 3) return;
    for (int m = 0; m < 4; ++m) {
        const QString path = mirrorPath(m, m == mode);
        mirrors_[m]->setPixmap(QPixmap(path));
        mirrors_[m]->setProperty("image", path);
    }
}

void ImageLayout::syncUpdate(int code) {
    KelRamPara* ram = KelRamPara::pInstance();
    const bool language = ram->KelLanguageChanged() != 0;
    const ParamImage now = ram->snapshot();
    const bool changed = now != drawn_;
    // drawn_ is replaced before anything is redrawn, because image_init and image_para_update read
    // from it.
    drawn_ = now;
    (void)code;
    // language_changed redraws everything, so it also covers a parameter change that comes at the
    // same time. Without either, nothing is redrawn.
    if (language) {
        language_changed();
    } else if (changed) {
        image_init();
        image_para_update();
    }
}
