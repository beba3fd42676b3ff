#include "MirroredLayout.h"

#include "util/TextResourceLoader.h"

bool IsMirroredLayout()
{
    return TextResourceLoader::LoadStringW(40586).CompareNoCase(L"HEB") == 0;
}
