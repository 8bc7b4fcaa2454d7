#pragma once

// Shows the panel's notice of `type` (1: done) over the page on screen.
void showNotice(int type);
