/*
 * Builds the smart-mapping page. Eight numeric fields, edited only through the shared number
 * keyboard, describe a cabinet grid, offsets, port and route. Send checks the fields, builds a
 * line_type layout and starts a smart-mapping job. Save and Mapping start the save job and the
 * mapping toggle, and Load replays a stored package. Every action is refused while g_qround_bar
 * exists, and Send, Save and Mapping show the ring when their start succeeds. Progress reaches the
 * ring through SmartMappingProgress and QRoundBarSync, wired in registerSmartMappingPage. Field
 * texts outlive the page in g_lastValues, which the destructor writes and the next constructor
 * reads.
 */
#include "ui/smartmapping.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "ledout/fpga_manage.h"
#include "ledout/rcv_recovery.h"
#include "ledout/rcv_recovery_job.h"
#include "ui/field_sheets.h"
#include "ui/language.h"
#include "ui/my_lineedit.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/qroundprogressbar.h"
#include "ui/text_label.h"
#include "ui/ui_globals.h"

SmartMapping* g_smartmapping = nullptr;

namespace {
// Field sheets come from FieldSheets. The normal and focused button sheets differ only in border
// colour, and Send has its own blue fill.
const char* const kFieldNormal = FieldSheets::kNormal;
const char* const kFieldFocused = FieldSheets::kFocused;
const char* const kButtonNormal =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid #CCCCCC;"
    "border-radius:5px;font: 11px;";
const char* const kButtonFocused =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 11px;";
const char* const kSendNormal =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid rgb(71, "
    "119, 255);border-radius:5px;font: 11px;";
const char* const kSendFocused =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 11px;";

struct FieldDef {
    long lowest;
    long highest;
};
// Inclusive bounds per field, in Field order. layoutFromFields rejects any text outside them
// before it builds the layout.
constexpr FieldDef kFieldRange[SmartMapping::FieldCount] = {
    {1, 255},   {1, 255},    // rows, columns
    {1, 65535}, {1, 65535},  // cabinet width, height
    {0, 65535}, {0, 65535},  // offsets
    {1, 6},     {1, 16},     // port (as printed on the box), route
};

// What the fields held when the page was last left: the next opening starts from it.
QString g_lastValues[SmartMapping::FieldCount] = {"1", "1", "128", "128", "0", "0", "1", "1"};

// Supplies the caption for labels, keyboard titles and range messages. Any index past Port falls
// to the route caption.
QString fieldTitle(int field) {
    switch (field) {
        case SmartMapping::Rows:
            return Language::pick("行数", "Rows", "Ряды", "Số hàng");
        case SmartMapping::Columns:
            return Language::pick("列数", "Columns", "Столбцы", "Số cột");
        case SmartMapping::Width:
            return Language::pick("箱体宽", "Width", "Ширина", "Rộng");
        case SmartMapping::Height:
            return Language::pick("箱体高", "Height", "Высота", "Cao");
        case SmartMapping::XOffset:
            return Language::pick("X偏移", "X offset", "Смещ. X", "Lệch X");
        case SmartMapping::YOffset:
            return Language::pick("Y偏移", "Y offset", "Смещ. Y", "Lệch Y");
        case SmartMapping::Port:
            return Language::pick("网口", "Port", "Порт", "Cổng");
        default:
            return Language::pick("走线", "Route", "Маршрут", "Đường đi");
    }
}

}  // namespace

// One emitter serves the process and is made on first use; the job progress sink emits through it.
SmartMappingProgress* SmartMappingProgress::instance() {
    static SmartMappingProgress progress;
    return &progress;
}

SmartMapping::SmartMapping(QWidget* parent) : Page(PageId::SmartMapping, "SmartMapping", parent) {
    g_smartmapping = this;
    title_ = textLabel(this, QRect(0, 4, 320, 24), "color: rgb(255, 255, 255);font: 16px;",
                       Qt::AlignCenter);
    title_->setObjectName("label_title");
    const FocusRing::Sheets fieldSheets{kFieldNormal, kFieldFocused, {}, {}};
    for (int f = 0; f < FieldCount; ++f) {
        // The fields form two columns of four: even fields at x 4, odd ones at x 162, with rows 28
        // px apart from y 32. Field 5 sits at (162, 88), and its box starts 80 px to the right.
        const int x = f % 2 ? 162 : 4;
        const int y = 32 + 28 * (f / 2);
        labels_[f] = textLabel(this, QRect(x, y, 78, 24), "color: rgb(255, 255, 255);font: 12px;");
        fields_[f] = new My_lineEdit(this);
        fields_[f]->setObjectName(QString("lineEdit_%1").arg(f));
        fields_[f]->setGeometry(x + 80, y, 72, 24);
        // Without Qt focus, the focus ring drives editing, and the text changes only through
        // confirmString.
        fields_[f]->setReadOnly(true);  // typed on the number keyboard only
        fields_[f]->setFocusPolicy(Qt::NoFocus);
        // Each field starts from the text kept when the last instance was destroyed, or from the
        // defaults in g_lastValues the first time.
        fields_[f]->setText(g_lastValues[f]);
        // A tap emits send_show, which takes the same path as OK on that entry.
        connect(fields_[f], &My_lineEdit::send_show, this, &SmartMapping::show_numberkeyboard_ui);
        // The entry index equals the field index, so ring_.setIndex(f) in show_numberkeyboard_ui
        // focuses this field.
        addEntry(fields_[f], fieldSheets, [this, f] { openKeyboard(f); });
    }
    message_ = textLabel(this, QRect(4, 144, 312, 30), "color: rgb(255, 120, 84);font: 11px;");
    message_->setObjectName("label_message");
    message_->setWordWrap(true);

    using Slot = void (SmartMapping::*)();
    const struct {
        const char* name;
        Slot slot;
    } actions[EntryCount - FieldCount] = {
        {"Button_send", &SmartMapping::on_Button_send_clicked},
        {"Button_confirm", &SmartMapping::on_Button_confirm_clicked},
        {"Button_mapping", &SmartMapping::on_Button_mapping_clicked},
        {"Button_load", &SmartMapping::on_Button_load_clicked},
    };
    // The buttons follow the fields in the ring, so entry FieldCount is Send. They sit at y 178,
    // 79 px apart: x 4, 83, 162 and 241.
    for (int a = 0; a < EntryCount - FieldCount; ++a) {
        auto* b = new QPushButton(this);
        b->setObjectName(actions[a].name);
        b->setGeometry(4 + 79 * a, 178, 75, 30);
        b->setFocusPolicy(Qt::NoFocus);
        buttons_[a] = b;
        const bool send = a == 0;
        Slot slot = actions[a].slot;
        addEntry(
            b,
            FocusRing::Sheets{
                send ? kSendNormal : kButtonNormal, send ? kSendFocused : kButtonFocused, {}, {}},
            [this, slot] { (this->*slot)(); });
    }
    auto* okHint = new QLabel(this);
    okHint->setGeometry(8, 212, 100, 24);
    okHint->setPixmap(QPixmap(Language::plainImage("OK_Enter")));
    auto* backHint = new QLabel(this);
    backHint->setGeometry(212, 212, 100, 24);
    backHint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    backHint->setPixmap(QPixmap(Language::plainImage("back_return")));

    // Keyboard results reach confirmString only through this connection, made when
    // g_numberkeyboard exists at construction.
    if (g_numberkeyboard)
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
                &SmartMapping::confirmString);
    language_changed();
}

SmartMapping::~SmartMapping() {
    // The texts are kept as they stand, valid or not, for the next instance.
    for (int f = 0; f < FieldCount; ++f) g_lastValues[f] = fields_[f]->text();
    if (g_smartmapping == this) g_smartmapping = nullptr;
}

QString SmartMapping::fieldText(int field) const {
    // Indexes outside the fields give an empty string instead of touching fields_.
    return field >= 0 && field < FieldCount ? fields_[field]->text() : QString();
}

QString SmartMapping::messageText() const { return message_->text(); }

int SmartMapping::parentPageId() const { return PageId::Option; }

QVector<int> SmartMapping::modeAlsoCloses() const { return {PageId::Option}; }

void SmartMapping::language_changed() {
    title_->setText(
        Language::pick("智能映射", "Smart mapping", "Умная разметка", "Ánh xạ thông minh"));
    for (int f = 0; f < FieldCount; ++f) labels_[f]->setText(fieldTitle(f));
    buttons_[0]->setText(Language::pick("发送", "Send", "Отправить", "Gửi"));
    buttons_[1]->setText(Language::pick("保存", "Save", "Сохранить", "Lưu"));
    buttons_[2]->setText(Language::pick("映射开关", "Mapping", "Разметка", "Ánh xạ"));
    buttons_[3]->setText(Language::pick("加载", "Load", "Загрузить", "Tải"));
}

void SmartMapping::syncUpdate(int code) {
    (void)code;
    // The code argument is ignored; only a language change reported by KelRamPara does anything.
    if (KelRamPara::pInstance()->KelLanguageChanged()) language_changed();
}

// Each field is trimmed and parsed as a base-10 integer. The first empty, non-numeric or
// out-of-range field sets problem, such as "Out of range: Port 1-6", and the function returns
// false. It returns true only after all fields pass and line_type_problem reports None.
bool SmartMapping::layoutFromFields(line_type& layout, QString& problem) const {
    long v[FieldCount];
    for (int f = 0; f < FieldCount; ++f) {
        bool ok = false;
        v[f] = fields_[f]->text().trimmed().toLong(&ok, 10);
        if (!ok || v[f] < kFieldRange[f].lowest || v[f] > kFieldRange[f].highest) {
            problem = QString("%1: %2 %3-%4")
                          .arg(Language::pick("超出范围", "Out of range", "Вне диапазона",
                                              "Ngoài phạm vi"))
                          .arg(fieldTitle(f))
                          .arg(kFieldRange[f].lowest)
                          .arg(kFieldRange[f].highest);
            return false;
        }
    }
    layout.rows = static_cast<uint8_t>(v[Rows]);
    layout.columns = static_cast<uint8_t>(v[Columns]);
    layout.width = static_cast<uint16_t>(v[Width]);
    layout.height = static_cast<uint16_t>(v[Height]);
    layout.xOffset = static_cast<uint16_t>(v[XOffset]);
    layout.yOffset = static_cast<uint16_t>(v[YOffset]);
    // The port is shown counted from 1, as on the box, but stored from 0, so a field value of 3 is
    // stored as 2.
    layout.port = static_cast<uint8_t>(v[Port] - 1);
    layout.route = static_cast<uint8_t>(v[Route]);
    if (line_type_problem(layout) != LayoutProblem::None) {
        // The fields are each in range: only the far edge can be too far.
        problem = Language::pick("网格加偏移超出 65535", "Grid and offset pass 65535",
                                 "Сетка и смещение больше 65535", "Lưới và độ lệch vượt quá 65535");
        return false;
    }
    return true;
}

// --- the number keyboard ---

void SmartMapping::openKeyboard(int field) {
    if (field < 0 || field >= FieldCount) return;
    // g_lineedit marks the field awaiting the keyboard's answer; confirmString writes to it and
    // clears it.
    g_lineedit = fields_[field];
    // Starting an edit wipes any earlier error message.
    message_->clear();
    openNumberKeyboard(fieldTitle(field), fields_[field]->text());
}

void SmartMapping::show_numberkeyboard_ui(QString) {
    // The sender is the tapped field. The loop finds its index, moves the focus ring there and
    // opens the keyboard.
    auto* field = qobject_cast<My_lineEdit*>(sender());
    for (int f = 0; f < FieldCount; ++f) {
        if (fields_[f] != field) continue;
        ring_.setIndex(f);
        openKeyboard(f);
    }
}

void SmartMapping::confirmString(QString text) {
    // The keyboard also answers other pages; only a field of ours waits.
    if (!g_lineedit) return;
    // The typed text is stored unchecked; ranges are checked only when Send is pressed.
    g_lineedit->setText(text);
    g_lineedit = nullptr;
}

// --- actions ---

void SmartMapping::startedJob(bool started) {
    // A refused start is blamed on the sending card if get_fpga_status() is false, and on a
    // running job otherwise. Only a started job clears the message and shows the ring.
    if (!started && !fpga_manage::pInstance()->get_fpga_status()) {
        message_->setText(Language::pick("发送卡未就绪", "The sending card is not ready",
                                         "Передающая карта не готова", "Card phát chưa sẵn sàng"));
        return;
    }
    if (!started) {
        message_->setText(Language::pick("正在执行，请稍候", "A job is running, please wait",
                                         "Задача выполняется, подождите",
                                         "Đang thực hiện, vui lòng đợi"));
        return;
    }
    message_->clear();
    // The ring then follows para_sync, which closes it at 100 or more.
    create_qround_bar(this);
}

void SmartMapping::on_Button_send_clicked() {
    if (g_qround_bar) return;  // one at a time: the ring shows the running job
    line_type layout;
    QString problem;
    if (!layoutFromFields(layout, problem)) {
        message_->setText(problem);
        return;
    }
    // The route is written to the debug output before the job request is built.
    debugPrint("\n set the route_way = %d \n", layout.route);
    fpga_manage::JobRequest request;
    request.kind = fpga_manage::kJobSmartMapping;
    request.layout = layout;
    startedJob(fpga_manage::pInstance()->start_job(request));
}

void SmartMapping::on_Button_confirm_clicked() {
    if (g_qround_bar) return;
    fpga_manage::JobRequest request;
    request.kind = fpga_manage::kJobSave;
    // Save sends only the job kind and reads no field.
    startedJob(fpga_manage::pInstance()->start_job(request));
}

void SmartMapping::on_Button_mapping_clicked() {
    if (g_qround_bar) return;
    // The toggle's result is treated as a job start, so false shows the not-ready or busy message.
    startedJob(fpga_manage::pInstance()->toggle_mapping_state());
}

void SmartMapping::on_Button_load_clicked() {
    if (g_qround_bar) return;
    // The stored smart-mapping package (the first by name) is replayed to the
    // cards; without one, a package at the top of a USB stick.
    QString name, path;
    // Searches the smart folder, then the stick folder, each in name order without symlinks. The
    // first file that is neither KEL nor KELZK ends both loops.
    for (const char* folder : {rcvRecovery::kSmartDir, rcvRecovery::kStickDir}) {
        for (const QString& file :
             QDir(Paths::map(folder)).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QString suffix = QFileInfo(file).suffix();
            if (suffix == "KEL" || suffix == "KELZK") continue;  // upgrade packages
            name = file;
            path = rcvRecovery::packagePath(folder, file);
            break;
        }
        if (!name.isEmpty()) break;
    }
    if (path.isEmpty()) {
        message_->setText(Language::pick("没有映射包", "No mapping package to load",
                                         "Нет пакета для загрузки", "Không có gói để tải"));
        return;
    }
    fpga_manage* fpga = fpga_manage::p_fpga_manage;
    // No manager, an active job, or a refused start with kind 2 and the path all show the same
    // busy message.
    if (!fpga || fpga->job_active() || !fpga->recoveryJob().start(2, path)) {
        message_->setText(Language::pick("发送卡忙，请稍后", "The sending card is busy",
                                         "Карта отправки занята", "Thẻ gửi đang bận"));
        return;
    }
    // Load makes no ring; only the package name is shown.
    message_->setText(Language::pick("加载: ", "Loading: ", "Загрузка: ", "Đang tải: ") + name);
}

void registerSmartMappingPage() {
    Pages::registerFactory(PageId::SmartMapping,
                           [](QWidget* parent) -> QWidget* { return new SmartMapping(parent); });
    // Made here, in the GUI thread, so the ring's updates are queued to it.
    QObject::connect(SmartMappingProgress::instance(), &SmartMappingProgress::sig_qround_bar_update,
                     QRoundBarSync::instance(), &QRoundBarSync::para_sync,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // The manager hands each percentage to this sink. The signal goes out through the singleton
    // and reaches para_sync queued, as connected above.
    fpga_manage::setJobProgressSink(
        [](int percent) { emit SmartMappingProgress::instance()->sig_qround_bar_update(percent); });
}
