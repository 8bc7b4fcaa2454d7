/*
 * Registers one factory for each layout-related page id. Each lambda creates a new page widget
 * under the parent it is given.
 */
#include "ui/layout_pages.h"

#include "ui/custommode.h"
#include "ui/edidset.h"
#include "ui/imagelayout.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/test_chart.h"

void registerLayoutPages() {
    Pages::registerFactory(PageId::ImageLayout,
                           [](QWidget* parent) -> QWidget* { return new ImageLayout(parent); });
    Pages::registerFactory(PageId::CustomMode,
                           [](QWidget* parent) -> QWidget* { return new CustomMode(parent); });
    Pages::registerFactory(PageId::EdidSet,
                           [](QWidget* parent) -> QWidget* { return new EDIDset(parent); });
    Pages::registerFactory(PageId::TestChart,
                           [](QWidget* parent) -> QWidget* { return new test_chart(parent); });
}
