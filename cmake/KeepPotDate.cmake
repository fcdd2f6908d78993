# cmake -DNEW=<made now> -DPOT=<kept> -P KeepPotDate.cmake
# Puts a freshly made template in place of the kept one only when more than
# its creation date differs, so that refreshing the templates changes no file
# while no text has changed.
file(READ ${NEW} new)
set(old "")
if(EXISTS ${POT})
  file(READ ${POT} old)
endif()
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" new_texts "${new}")
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" old_texts "${old}")
if(NOT new_texts STREQUAL old_texts)
  file(RENAME ${NEW} ${POT})
else()
  file(REMOVE ${NEW})
endif()
