import { memo } from "react";

export const EncodingStatusItem = memo(function EncodingStatusItem() {
  return <span data-testid="status-encoding">UTF-8</span>;
});
