# Built the way Debian builds its packages (dpkg-buildflags with hardening=+all):
# fortified library calls, stack protection, and relocations bound and made
# read-only at start.
add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
  "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
