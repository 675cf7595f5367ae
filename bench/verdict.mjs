// A goal's verdict as every benchmark gives it: 'met' or 'NOT MET' for its own
// line, one line scripts/bench collects into its summary, and the exit
// status (1 once a goal is missed).

const shown = (value, unit) => `${Number(value.toPrecision(3))}${unit}`;

export function verdict(value, goal, figure, unit = ' ms') {
  const met = value <= goal;
  console.log(['VERDICT', figure, shown(value, unit), `<= ${shown(goal, unit)}`, met ? 'MET' : 'NOT MET'].join('\t'));
  if (!met) process.exitCode = 1;
  return met ? 'met' : 'NOT MET';
}
