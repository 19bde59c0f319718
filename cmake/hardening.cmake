# The hardening that Debian's packages get, for the programs we ship. On
# Linux: the flags of dpkg-buildflags with every hardening feature on (fortified
# libc calls, the stack protector, read-only relocations bound at start), plus
# libstdc++'s checked containers and stack clash protection; without dpkg-buildflags, the same flags as
# Debian 12 gives them. For Windows, MinGW-w64's equivalents: the stack
# protector and fortified calls (libssp, linked statically) and a PE image that
# asks for ASLR with 64-bit entropy and a non-executable data segment.
set(hardening_compile)
set(hardening_link)
if(WIN32)
  list(APPEND hardening_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  list(APPEND hardening_link -fstack-protector-strong
    -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
else()
  find_program(SPOOLHUB_DPKG_BUILDFLAGS dpkg-buildflags)
  if(SPOOLHUB_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${SPOOLHUB_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      if(kind STREQUAL LDFLAGS)
        list(APPEND hardening_link ${flags})
      else()
        list(APPEND hardening_compile ${flags})
      endif()
    endforeach()
  else()
    list(APPEND hardening_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
      -Werror=format-security)
    list(APPEND hardening_link -Wl,-z,relro -Wl,-z,now)
  endif()
  list(APPEND hardening_compile -D_GLIBCXX_ASSERTIONS)
  # What later dpkg-buildflags add (feature stackclash): each page of a large
  # stack frame is probed. (-fcf-protection is left out: Debian 12's C start
  # files carry no CET note, so no program linked here is marked for it.)
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection)
    string(MAKE_C_IDENTIFIER "SPOOLHUB_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag} AND NOT flag IN_LIST hardening_compile)
      list(APPEND hardening_compile ${flag})
    endif()
  endforeach()
  # Position-independent executables, as Debian's compiler makes by default.
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
message(STATUS "Hardening: ${hardening_compile} ${hardening_link}")
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
