# Writes one module's table of compiled-in pictures as C++ source.
#   cmake -DOUT=<file.cpp> -DFUNCTION=<name> -DMODULE=<name> -DENTRIES=<type:id:file|...> -P embed_pictures.cmake
string(REPLACE "|" ";" _entries "${ENTRIES}")
set(_arrays "")
set(_table "")
set(_n 0)
foreach(_e ${_entries})
  string(REGEX MATCH "^([A-Za-z]+):([0-9]+):(.+)$" _m "${_e}")
  if(NOT _m)
    message(FATAL_ERROR "bad picture entry '${_e}'")
  endif()
  set(_type ${CMAKE_MATCH_1})
  set(_id ${CMAKE_MATCH_2})
  set(_file ${CMAKE_MATCH_3})
  file(READ "${_file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " _bytes "${_bytes}")
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _arrays "// ${_name}\nconst std::uint8_t kPicture${_n}[] = {\n    ${_bytes}\n};\n")
  string(APPEND _table "    {kw::plugin::ResourceType::${_type}, ${_id}, kPicture${_n}, sizeof kPicture${_n}},\n")
  math(EXPR _n "${_n} + 1")
endforeach()
set(_text "// Generated from resources/pictures by embed_pictures.cmake; do not edit.
#include \"platform/gui/resource_module.h\"

#include <cstdint>

namespace {

${_arrays}
constexpr kw::plugin::ResourceEntry kEntries[] = {
${_table}};

} // namespace

const kw::plugin::ResourceModule& ${FUNCTION}() {
    static constexpr kw::plugin::ResourceModule module{\"${MODULE}\", kEntries};
    return module;
}
")
file(WRITE "${OUT}.tmp" "${_text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
