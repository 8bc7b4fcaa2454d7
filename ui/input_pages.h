#pragma once

// Makes the input selection and input crop pages available to their openers.
void registerInputPages();
