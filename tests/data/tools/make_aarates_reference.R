#!/usr/bin/Rscript
# Writes aarates.txt and aarates_reference.txt beside this script: a data
# file of counts, populations and standard populations by sex, year and age
# group (three groups, some cells with a count of 0), and, computed here
# independently of the program (base R only), for each sex:
#
#   rate <sex> <year> <rate> <se>
#     the age-adjusted rate per 100,000 of the year and its standard error:
#     rate = sum_a c_a / P_a 1e5 p_a / S, se = 1e5 sqrt(sum_a (p_a / S)^2 c_a / P_a^2)
#   model <sex> <k> <sse> <knots> <apcs> <apc0_lower> <apc0_upper>
#     the best log-linear fit with k = 0 and 1 trendknots: weighted least
#     squares of ln(rate) on the year with w = rate^2 / se^2, the trendknot
#     on an observed year with two observations kept off each end; sse the
#     weighted sum of squares, apcs 100 (exp(slope) - 1) per segment; for
#     k = 0 the APC limits 100 (exp(b -/+ t(0.975, n - 2) se_b) - 1)
#     ("-" for k = 1)
#   best <sex> <k>
#     the k of the smaller BIC, ln(SSE / n) + ln(n) (2k + 2) / n
#
# Tolerances used by the test: rates and standard errors 1e-9 relative
# (the program writes them with 10 decimals); trendknots and k exact; SSE
# and APCs 1e-7 relative.
# Run: Rscript make_aarates_reference.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
years <- 1990:2013
stdpop <- c(3000, 5000, 2000)
base <- c(1e-4, 4e-4, 3e-3)
lines <- "Sex\tYear\tAge\tCount\tPopulation\tStandard Population"
data <- NULL
for (sex in 1:2) {
  s1 <- if (sex == 1) 0.03 else 0.01
  s2 <- if (sex == 1) -0.02 else 0.04
  for (year in years) {
    trend <- if (year <= 2002) s1 * (year - 1990) else s1 * 12 + s2 * (year - 2002)
    for (age in 0:2) {
      pop <- round(c(20000, 30000, 25000)[age + 1] * (1 + 0.01 * (year - 1990)))
      mu <- pop * base[age + 1] * exp(trend)
      count <- max(0, round(mu + 3 * sin(1.7 * year + 2.3 * age + sex)))
      if (age == 0 && year %% 4 == 1) count <- 0
      lines <- c(lines, sprintf("%d\t%d\t%d\t%d\t%d\t%d", sex, year, age, count, pop, stdpop[age + 1]))
      data <- rbind(data, c(sex, year, age, count, pop, stdpop[age + 1]))
    }
  }
}
writeLines(lines, file.path(here, "aarates.txt"))

out <- character(0)
g <- function(v) sprintf("%.17g", v)
for (sex in 1:2) {
  d <- data[data[, 1] == sex, , drop = FALSE]
  rate <- numeric(0)
  se <- numeric(0)
  for (year in years) {
    b <- d[d[, 2] == year, , drop = FALSE]
    w <- b[, 6] / sum(b[, 6])
    rate <- c(rate, sum(b[, 4] / b[, 5] * 1e5 * w))
    se <- c(se, 1e5 * sqrt(sum(w^2 * b[, 4] / b[, 5]^2)))
  }
  for (i in seq_along(years)) out <- c(out, paste("rate", sex, years[i], g(rate[i]), g(se[i])))
  x <- years
  y <- log(rate)
  w <- rate^2 / se^2
  n <- length(x)
  fit0 <- lm(y ~ x, weights = w)
  sse0 <- sum(w * residuals(fit0)^2)
  b0 <- coef(fit0)[[2]]
  se0 <- summary(fit0)$coefficients[2, 2]
  tq <- qt(0.975, n - 2)
  out <- c(out, paste("model", sex, 0, g(sse0), "-", g(100 * expm1(b0)), g(100 * expm1(b0 - tq * se0)),
                      g(100 * expm1(b0 + tq * se0))))
  best1 <- list(sse = Inf)
  for (j in 3:(n - 2)) {
    tau <- x[j]
    h <- pmax(x - tau, 0)
    fit <- lm(y ~ x + h, weights = w)
    sse <- sum(w * residuals(fit)^2)
    if (sse < best1$sse) best1 <- list(sse = sse, tau = tau, b = coef(fit))
  }
  slopes <- c(best1$b[[2]], best1$b[[2]] + best1$b[[3]])
  out <- c(out, paste("model", sex, 1, g(best1$sse), best1$tau, paste(g(100 * expm1(slopes)), collapse = ","), "-", "-"))
  bic <- c(log(sse0 / n) + log(n) * 2 / n, log(best1$sse / n) + log(n) * 4 / n)
  out <- c(out, paste("best", sex, if (bic[2] < bic[1]) 1 else 0))
}
writeLines(out, file.path(here, "aarates_reference.txt"))
