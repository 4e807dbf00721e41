# Run at build time: the copy of the page extension the program carries in
# itself, the header naming it and the file holding its name. The name is
# the extension's digest, so a program finds the extension built with it
# and never an older one.
#   -DMODULE=<built module> -DOUTPUT_DIR=<folder> -DSTAMP=<file>
file(SHA256 ${MODULE} digest)
string(SUBSTRING ${digest} 0 16 id)
file(COPY_FILE ${MODULE} ${OUTPUT_DIR}/page-extension.image ONLY_IF_DIFFERENT)
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/page-extension.id CONTENT "${id}\n")
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/PageExtensionImage.h CONTENT "#pragma once

// The page extension this program was built with, carried in the program.
#define ORVANE_PAGE_EXTENSION_ID \"${id}\"

extern \"C\" const unsigned char orvane_page_extension_image[];
extern \"C\" const unsigned char orvane_page_extension_image_end[];
")
file(TOUCH ${STAMP})
