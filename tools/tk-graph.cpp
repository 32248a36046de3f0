// tk-graph OUTPUT --cohort C [--model K] -o FILE.png [--size WxH]: renders
// the graph of one cohort of an output file (the final selected model
// unless --model gives the number of trendknots) as an image file; the
// format follows the file's ending (bmp, jpg, png, tiff). --all FOLDER
// writes the final-model graph of every cohort there (cohort<C>.png) and
// lists the files. Exit status 0 on success, 1 with the error on standard
// error, 2 for a wrong command line.

#include "tools/GraphRender.h"

int main(int argc, char** argv) { return GraphRender::Main(argc, argv); }
