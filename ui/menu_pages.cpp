/*
 * Maps five page ids to factories that build the settings, output, advanced, link and picture
 * menus, each with the parent the registry passes in. It has to run before any of these pages is
 * opened by id, since Pages builds a page only from a registered factory.
 */
#include "ui/menu_pages.h"

#include "ui/advancedoption.h"
#include "ui/imagequality.h"
#include "ui/linkoption.h"
#include "ui/option.h"
#include "ui/outputset.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"

void registerMenuPages() {
    Pages::registerFactory(PageId::Option, [](QWidget* parent) { return new Option(parent); });
    Pages::registerFactory(PageId::OutputSet,
                           [](QWidget* parent) { return new OutputSet(parent); });
    Pages::registerFactory(PageId::AdvancedOption,
                           [](QWidget* parent) { return new AdvancedOption(parent); });
    Pages::registerFactory(PageId::LinkOption,
                           [](QWidget* parent) { return new LinkOption(parent); });
    Pages::registerFactory(PageId::ImageQuality,
                           [](QWidget* parent) { return new ImageQuality(parent); });
}
