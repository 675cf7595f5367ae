# The program links the libraries of its core statically (and, in
# src/CMakeLists.txt, the C++ runtime), so that a command-line run maps no
# shared object but libc, libm and the unwinder: each shared object a process
# maps costs it page faults and system calls that together outweigh a short
# tool's own work. Test and
# benchmark programs keep the shared objects (they link faster and share them).
#
# A target that sets the property VP_STATIC_LIBRARIES links the archives; the
# archives' symbols are kept out of the program's exported table, so that the
# window's own copies of these libraries (WebKitGTK brings ICU and SQLite)
# never bind to ours.
#
#   vp_link_statically_in(<program> <imported target> [ITEM <item>] ARCHIVES <archive>...)
#
# makes the link items of <imported target> (or only its item <item>) the
# archives for <program>; every other target links them as before.

function(vp_link_statically_in program imported)
  cmake_parse_arguments(S "" "ITEM" "ARCHIVES" ${ARGN})
  set(wants "$<BOOL:$<TARGET_PROPERTY:VP_STATIC_LIBRARIES>>")
  set(archives)
  set(names)
  foreach(archive IN LISTS S_ARCHIVES)
    unset(found)
    find_library(found NAMES ${archive} NO_CACHE REQUIRED)
    list(APPEND archives "$<${wants}:${found}>")
    list(APPEND names ${archive})
  endforeach()
  get_target_property(old ${imported} INTERFACE_LINK_LIBRARIES)
  set(items)
  foreach(item IN LISTS old)
    if(NOT S_ITEM OR item STREQUAL S_ITEM)
      list(APPEND items "$<$<NOT:${wants}>:${item}>")
      if(archives)
        list(APPEND items ${archives})
        set(archives)
      endif()
    else()
      list(APPEND items ${item})
    endif()
  endforeach()
  if(archives)
    message(FATAL_ERROR "${imported} has no link item ${S_ITEM}")
  endif()
  set_property(TARGET ${imported} PROPERTY INTERFACE_LINK_LIBRARIES ${items})
  set_property(TARGET ${program} PROPERTY VP_STATIC_LIBRARIES ON)
  list(JOIN names ":" excluded)
  target_link_options(${program} PRIVATE "LINKER:--exclude-libs,${excluded}")
endfunction()
