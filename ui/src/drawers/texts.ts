import type { Shape } from "../app/i18n/shape";

// The texts of this area, laid over the common dictionary under their own keys.
export const ja = {} as const;

export const en: Shape<typeof ja> = {};
