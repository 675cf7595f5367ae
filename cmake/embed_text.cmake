# Turns one file into a C++ source holding its bytes, for texts the program
# carries inside it. Run as: cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P embed_text.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\n\nnamespace vp::embedded {\nextern const char ${NAME}[];\nextern const std::size_t ${NAME}_size;\nconst char ${NAME}[] = {\n${bytes}'\\0'};\nconst std::size_t ${NAME}_size = ${size};\n}  // namespace vp::embedded\n")
