// The notice dialog belongs to the main window; these tests only count the
// notices a page asks for.
#include "ui/notice.h"

int g_notices_shown = 0;
int g_last_notice_type = 0;

void showNotice(int type) {
    ++g_notices_shown;
    g_last_notice_type = type;
}
