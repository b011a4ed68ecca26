// libjpeg's header as the framework's JPEG loader includes it with MinGW-w64.
// Built for Windows, the library declares `boolean` as unsigned char in
// jconfig.h, but only where the Windows headers (rpcndr.h) have not declared
// it already. The loader includes jpeglib.h inside a namespace of its own,
// after the Windows headers, and then names that namespace's `boolean`: it
// is declared here, the same type the library was built with.
#if defined (__RPCNDR_H__) && defined (__cplusplus)
 typedef unsigned char boolean;
#endif
#include_next <jpeglib.h>
