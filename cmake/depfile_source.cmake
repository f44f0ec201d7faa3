# cmake -DDEPFILE=file -DSOURCE=path -P depfile_source.cmake: Open Watcom
# names the source in its dependency file by its bare name, which CMake
# would look for in the build folder (and so build the object every time);
# this puts the source's whole path in its place.
file(READ ${DEPFILE} rule)
string(REGEX REPLACE "^([^:]*: )[^ \n]+" "\\1${SOURCE}" rule "${rule}")
file(WRITE ${DEPFILE} "${rule}")
