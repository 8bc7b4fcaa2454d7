#pragma once
#include <QString>

// A custom EDID timing typed on the EDID page. It is checked the way the
// input side checks it before it writes the source's EDID memory (sizes
// 1-4095, a pixel clock the descriptor can carry), so a value the input
// side would refuse is said on the page and never stored.
struct EdidTiming {
    int width = 0;
    int height = 0;
    int refresh = 0;
};

// `problem` says what is wrong (in the panel's language) when false.
bool edidTimingFromFields(const QString& width, const QString& height, const QString& refresh,
                          int source, EdidTiming& timing, QString& problem);
