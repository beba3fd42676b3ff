/*
 * Decides the layout direction by comparing one loaded language text, ignoring case.
 */
#include "util/MirroredLayout.h"

#include "resources/texts.h"
#include "util/TextResourceLoader.h"

bool IsMirroredLayout() {
    return IsMirroredLayoutName(TextResourceLoader::LoadStringW(IDS_LANGUAGE_LAYOUT));
}

bool IsMirroredLayoutName(const CNvString& layout) {
    return layout.CompareNoCase(L"HEB") == 0;
}
