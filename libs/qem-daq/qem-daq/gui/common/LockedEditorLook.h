#pragma once
// A locked (disabled) editor looks locked: the hint an empty field shows (its placeholder text) is
// greyed like a locked field's text. Qt keeps the hint's own colour when the field is disabled, so an
// empty locked field reads as one that takes input.

#include <QPalette>

QPalette withLockedEditorLook(QPalette palette);
// To the application's palette: every window and dialog of the process.
void applyLockedEditorLook();
