// A typed door to the described commands: the arguments are checked against
// the declarations the core generates, and the promise carries the reply's type.
import type { CommandArguments, CommandReplies } from "./commandTypes";
import { invoke, invokeLong } from "./index";

type ArgumentsOf<K extends keyof CommandReplies> =
  CommandArguments[K] extends Record<string, never> ? [] : [args: CommandArguments[K]];

export function call<K extends keyof CommandReplies>(
  name: K,
  ...args: ArgumentsOf<K>
): Promise<CommandReplies[K]> {
  return invoke<CommandReplies[K]>(name, (args[0] ?? {}) as Record<string, unknown>);
}

// The same, for a command whose reply may run to megabytes (see invokeLong).
export function callLong<K extends keyof CommandReplies>(
  name: K,
  ...args: ArgumentsOf<K>
): Promise<CommandReplies[K]> {
  return invokeLong<CommandReplies[K]>(name, (args[0] ?? {}) as Record<string, unknown>);
}
