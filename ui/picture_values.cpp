/*
 * Base for pages of picture values. Each row pairs a caption with a value label bound to a field
 * of the parameter image. OK on a value calls get_sel_value, which finds the focused row and
 * starts editing it. Left and Right step a working value within kMin to kMax and write each step
 * at once through writeForScaler. OK keeps the value, and Back writes the saved value back.
 * showValues refreshes every row from KelRamPara except the row being edited.
 */
#include "ui/picture_values.h"

#include <QLabel>
#include <algorithm>

#include "core/kelrampara.h"
#include "core/param_image.h"
#include "core/scaler_request.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/scaler_write.h"

namespace {
// A normal look and a focused look with an orange border. kValueEditing below adds a red border
// while a value is being edited.
const FocusRing::Sheets kValueSheets{
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid #CCCCCC;"
    "border-radius:5px;font: 13px;",
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 13px;",
    {},
    {}};
const char* const kValueEditing =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,0,0);border-radius:5px;font: 13px;";

// The value lives in the low byte of its word.
ImageMap::Field lowByte(ImageMap::Field f) { return {f.offset, 1}; }
}  // namespace

PictureValuesPage::PictureValuesPage(int id, const char* logName, QWidget* parent)
    : FormPage(id, logName, parent) {}

int PictureValuesPage::addValueRow(const char* name, ImageMap::Field field, const QRect& label,
                                   const QRect& value) {
    Row row;
    row.field = field;
    row.caption = addLabel(label, 13);
    row.value = addLabel(value, 13, Qt::AlignCenter);
    row.value->setObjectName(name);
    // Turned off so the value label receives touches.
    row.value->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // A label is not a QAbstractButton, so addEntry connects no click to it. Only OK on the
    // focused entry reaches get_sel_value.
    row.entry = addEntry(row.value, kValueSheets, [this] { get_sel_value(); });
    rows_.push_back(row);
    // Refreshes every row, so the new row shows its stored value at once.
    showValues();
    return row.entry;
}

void PictureValuesPage::setRowCaption(int row, const QString& text) {
    if (row >= 0 && row < rows_.size()) rows_[row].caption->setText(text);
}

int PictureValuesPage::shownValue(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row].value->text().toInt() : -1;
}

void PictureValuesPage::showValues() {
    const KelRamPara* ram = KelRamPara::pInstance();
    for (int i = 0; i < rows_.size(); ++i) {
        // The edited row is skipped, so a sync during editing does not overwrite the working value
        // on screen.
        if (i == editedRow_ && editing()) continue;
        // Only the one byte at the field's offset is read and shown.
        rows_[i].value->setText(QString::number(ram->get(lowByte(rows_[i].field))));
    }
}

void PictureValuesPage::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    showValues();
}

void PictureValuesPage::get_sel_value() {
    // When the focus is on no value row, editedRow_ stays -1 and editing does not start.
    editedRow_ = -1;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].entry == focusIndex()) editedRow_ = i;
    if (editedRow_ < 0) return;
    // Both values start from the text shown on screen. saved_ is what a cancel returns to.
    working_ = saved_ = rows_[editedRow_].value->text().toInt();
    Editor e;
    // A positive step maps to action 0 (+1), and anything else to action 1 (-1).
    e.step = [this](int step) { updownset_sel_value(step > 0 ? 0 : 1); };
    e.keep = [this] { updownset_sel_value(2); };
    e.cancel = [this] { updownset_sel_value(3); };
    beginEditing(std::move(e), kValueEditing);
}

void PictureValuesPage::updownset_sel_value(char action) {
    if (editedRow_ < 0) return;
    switch (action) {
        case 0:
        case 1:
            // The scaler has not taken the last step yet: this one waits for
            // the next key rather than pile up behind it.
            if (ScalerRequest::peek() != 0) return;
            // At kMax, another +1 stays at kMax and is written again.
            working_ = std::clamp(working_ + (action == 0 ? 1 : -1), kMin, kMax);
            writeValue(editedRow_, working_);
            break;
        case 2:
            saved_ = working_;
            break;
        case 3:
            // Each step was already written, so cancel has to write the saved value back to undo
            // them.
            working_ = saved_;
            writeValue(editedRow_, working_);
            break;
        default:
            break;
    }
}

void PictureValuesPage::writeValue(int row, int value) {
    const ImageMap::Field f = lowByte(rows_[row].field);
    // The field and value are captured by copy for the scaler write. The label is updated at once,
    // without waiting for a sync.
    writeForScaler([f, value](ParamImage& image) { image.set(f, static_cast<uint32_t>(value)); });
    rows_[row].value->setText(QString::number(value));
}

int PictureValuesPage::parentPageId() const { return PageId::ImageQuality; }

void PictureValuesPage::redrawParent() { Pages::redraw(PageId::ImageQuality); }

QVector<int> PictureValuesPage::modeAlsoCloses() const { return {PageId::Option}; }
