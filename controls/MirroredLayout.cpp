/*
 * The layout is mirrored when the language text reads HEB, in any case.
 */
#include "MirroredLayout.h"

#include "resources/texts.h"
#include "util/TextResourceLoader.h"

bool IsMirroredLayout()
{
    return TextResourceLoader::LoadStringW(IDS_LANGUAGE_LAYOUT).CompareNoCase(L"HEB") == 0;
}
