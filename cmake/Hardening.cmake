# The hardening of Debian's own packages (dpkg-buildflags): libc calls checked against the sizes
# the compiler knows where the code is optimized, and the relocations bound at start and then
# made read-only.
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
