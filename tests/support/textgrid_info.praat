# What Praat reads from a TextGrid file, one item a line, fields separated
# by tabs and the label last:
#   grid <xmin> <xmax> <number of tiers>
#   tier <class> <number of intervals or points> <name>
#   interval <xmin> <xmax> <text>
#   point <time> <mark>
# Numbers come with as many digits as it takes to read back the same value.
# Given a second path, Praat also saves the grid there again as a text file
# in UTF-8.
form TextGrid info
  sentence path
  sentence copy
endform
Read from file: path$
type$ = extractWord$ (selected$ (), "")
if type$ <> "TextGrid"
  exitScript: "Not a TextGrid but a ", type$
endif
xmin = Get start time
xmax = Get end time
tiers = Get number of tiers
writeInfoLine: "grid", tab$, xmin, tab$, xmax, tab$, tiers
for tier to tiers
  name$ = Get tier name: tier
  interval = Is interval tier: tier
  if interval
    n = Get number of intervals: tier
    appendInfoLine: "tier", tab$, "IntervalTier", tab$, n, tab$, name$
    for i to n
      t0 = Get start time of interval: tier, i
      t1 = Get end time of interval: tier, i
      text$ = Get label of interval: tier, i
      appendInfoLine: "interval", tab$, t0, tab$, t1, tab$, text$
    endfor
  else
    n = Get number of points: tier
    appendInfoLine: "tier", tab$, "TextTier", tab$, n, tab$, name$
    for i to n
      t = Get time of point: tier, i
      mark$ = Get label of point: tier, i
      appendInfoLine: "point", tab$, t, tab$, mark$
    endfor
  endif
endfor
if copy$ <> ""
  Text writing preferences: "UTF-8"
  Save as text file: copy$
endif
