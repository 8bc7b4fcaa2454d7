/*
 * Registers factories that build the input selection and input crop pages on demand, each under
 * the parent the registry passes in.
 */
#include "ui/input_pages.h"

#include "ui/inputchoose.h"
#include "ui/inputcut.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"

void registerInputPages() {
    Pages::registerFactory(PageId::InputChoose,
                           [](QWidget* parent) -> QWidget* { return new InputChoose(parent); });
    Pages::registerFactory(PageId::InputCut,
                           [](QWidget* parent) -> QWidget* { return new InputCut(parent); });
}
