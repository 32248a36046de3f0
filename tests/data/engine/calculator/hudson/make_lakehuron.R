#!/usr/bin/Rscript
# Writes lakehuron.txt beside this script: the annual levels of Lake Huron
# in feet, 1875-1972 (R's datasets::LakeHuron), one "year level" per line.
# knCalculatorHudson_test.cpp fits their natural logarithms (a series whose
# cross products are ill-conditioned) and compares Hudson's SSE with a QR
# fit at its own trendknots (tolerance 1e-10 relative).
# Run: Rscript make_lakehuron.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
y <- as.numeric(datasets::LakeHuron)
x <- as.numeric(time(datasets::LakeHuron))
writeLines(sprintf("%d %.2f", as.integer(x), y), file.path(here, "lakehuron.txt"))
