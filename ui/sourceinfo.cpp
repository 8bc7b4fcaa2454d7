/*
 * Maps the four input sources between ids, list positions, names and connector icons, and judges
 * from the detected timing whether a source is online. Names and list order come from fixed
 * tables; the list table is the identity, so a list position equals its source id.
 */
#include "ui/sourceinfo.h"

#include <QLabel>
#include <QPixmap>

#include "core/kelrampara.h"
#include "core/param_image.h"

namespace sourceinfo {
namespace {
const char* const kNames[kSourceCount] = {"DVI", "HDMI1", "HDMI2", "HDMI3"};
// The lists show the sources in id order.
const int kIdByListSeq[kSourceCount] = {0, 1, 2, 3};

bool valid(int i) { return i >= 0 && i < kSourceCount; }
}  // namespace

QString get_source_name_by_sourceid(int sourceId) {
    // An id outside 0–3 gives an empty name rather than an out-of-range read.
    return valid(sourceId) ? QString(kNames[sourceId]) : QString();
}

QString get_source_name_by_listseq(int listSeq) {
    return get_source_name_by_sourceid(get_source_id_by_listseq(listSeq));
}

int get_source_id_by_listseq(int listSeq) { return valid(listSeq) ? kIdByListSeq[listSeq] : -1; }

// A linear search of the list table; an id found nowhere gives -1.
int get_listseq_by_source_id(int sourceId) {
    for (int seq = 0; seq < kSourceCount; ++seq)
        if (kIdByListSeq[seq] == sourceId) return seq;
    return -1;
}

bool source_online(const ParamImage& image, int sourceId) {
    if (!valid(sourceId)) return false;
    const ImageMap::Timing t = ImageMap::inputTiming(sourceId);
    // Any one of width, height or refresh at zero counts as offline.
    return image.get(t.width) != 0 && image.get(t.height) != 0 && image.get(t.refresh) != 0;
}

bool source_online(int sourceId) {
    // Takes a fresh snapshot of the live image on each call.
    return source_online(KelRamPara::pInstance()->snapshot(), sourceId);
}

QString source_pixmap_path(int sourceId, bool online) {
    // DVI has its own connector picture; the HDMI ports share one.
    const char* kind = sourceId == 0 ? "dvi" : "hdmi";
    return QString(":/png/source_%1_%2.png").arg(kind, online ? "online" : "offline");
}

void set_source_pixmap(QLabel* label, int sourceId, bool online) {
    if (!label) return;
    // A resource that fails to load leaves a null pixmap; scaling is skipped and the label is
    // given that empty pixmap.
    QPixmap pixmap(source_pixmap_path(sourceId, online));
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(pixmap);
}

void set_sourceonline_pixmap(QLabel* label, int sourceId) {
    set_source_pixmap(label, sourceId, source_online(sourceId));
}

}  // namespace sourceinfo
