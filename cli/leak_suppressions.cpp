// Read by LeakSanitizer when the tool is built with it, ignored otherwise.
//
// libx265 keeps one small allocation past the encoder's close (the ffmpeg command line shows
// the same 1168 bytes), and fontconfig keeps its loaded configuration for the life of the
// process once a caption has asked it for a font; neither is ours to free, and a sanitizer
// build of the tool must still exit with its own status after an HEVC render or a caption.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libfontconfig.so\n";
}
