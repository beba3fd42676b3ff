# cmake -DDIR=folder -DOUT=file.cpp -P EmbedFiles.cmake: writes a source that
# holds every file of the folder as bytes, so tests read their fixtures the
# same way natively and under Wine, from any working folder.
#   struct EmbeddedFile { const char* name; const unsigned char* data; std::size_t size; };
#   extern const EmbeddedFile kEmbeddedFiles[]; extern const std::size_t kEmbeddedFileCount;
file(GLOB files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(body "// Generated from ${DIR}; do not edit.\n#include <cstddef>\n#include \"EmbeddedFiles.h\"\n")
set(table "")
set(index 0)
foreach(name ${files})
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const unsigned char f${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", f${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const EmbeddedFile kEmbeddedFiles[] = {\n${table}};\nconst std::size_t kEmbeddedFileCount = ${index};\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
