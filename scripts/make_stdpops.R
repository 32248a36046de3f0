#!/usr/bin/Rscript
# Writes the standard-population files the program ships (app/data/stdpops/)
# from the data of Debian's r-cran-popepi: its stdpop101, the World (WHO
# 2000-2025) standard population by single years of age (0 to 99 and 100+,
# per 100,000, one decimal). The WHO Std Million in 19 age groups is its sum
# over the ages of each group (0, 1-4, 5-9, ..., 80-84, 85+) times 10; the
# 18 age groups join 0 and 1-4 into 0-4.
#
# File layout: a heading line, then "code<TAB>age group index<TAB>population"
# per line (index 0 to 18 for 19 groups, 1 to 18 for 18 groups), LF ends.
# Run: Rscript scripts/make_stdpops.R   (apt-get install r-cran-popepi)
suppressMessages(library(popEpi))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
out <- file.path(here, "..", "app", "data", "stdpops")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
utils::data("stdpop101", package = "popEpi", envir = environment())
w <- stdpop101$world_std  # ages 0, 1, ..., 99, 100+
stopifnot(length(w) == 101, abs(sum(w) - 1e5) < 1e-6)
groups <- c(w[1], sum(w[2:5]))
for (i in 0:15) groups <- c(groups, sum(w[(6 + 5 * i):(10 + 5 * i)]))
groups <- c(groups, sum(w[86:101]))
million <- round(groups * 10)
stopifnot(all(abs(groups * 10 - million) < 1e-6), sum(million) == 1e6)
write_file <- function(name, code, index, population) {
  lines <- c("Standard\tAge\tPopulation", sprintf("%s\t%d\t%d", code, index, as.integer(population)))
  con <- file(file.path(out, name), "wb")
  writeLines(lines, con, sep = "\n")
  close(con)
}
write_file("World_Std_Million_2000_2025_19AG.txt", "010", 0:18, million)
write_file("World_Std_Million_2000_2025_18AG.txt", "009", 1:18, c(million[1] + million[2], million[3:19]))
