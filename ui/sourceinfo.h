#pragma once
#include <QString>

class QLabel;
class ParamImage;

// The four input sources the panel offers, by source id (the number a
// window's source word holds) and by their place in the pages' lists.
namespace sourceinfo {
constexpr int kSourceCount = 4;  // 0 DVI, 1 HDMI1, 2 HDMI2, 3 HDMI3

// "DVI", "HDMI1", ...; empty for an id the panel does not offer.
QString get_source_name_by_sourceid(int sourceId);
QString get_source_name_by_listseq(int listSeq);
// List position <-> source id; -1 when out of range.
int get_source_id_by_listseq(int listSeq);
int get_listseq_by_source_id(int sourceId);

// A source is online when its detected width, height and refresh are all
// non-zero.
bool source_online(const ParamImage& image, int sourceId);
bool source_online(int sourceId);  // on the live image

// ":/png/source_<dvi|hdmi>_<online|offline>.png"
QString source_pixmap_path(int sourceId, bool online);
// The source's icon in the given state.
void set_source_pixmap(QLabel* label, int sourceId, bool online);
// The source's icon in its present state.
void set_sourceonline_pixmap(QLabel* label, int sourceId);
}  // namespace sourceinfo
