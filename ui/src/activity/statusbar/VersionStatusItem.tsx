import { memo, useEffect, useState } from "react";
import { invoke } from "../../shell";
import { FALLBACK_VERSION } from "./rules";

export const VersionStatusItem = memo(function VersionStatusItem() {
  const [version, setVersion] = useState("...");
  useEffect(() => {
    let current = true;
    invoke<string>("plugin:app|version")
      .then((v) => current && setVersion(typeof v === "string" && v !== "" ? v : FALLBACK_VERSION))
      .catch(() => current && setVersion(FALLBACK_VERSION));
    return () => void (current = false);
  }, []);
  return <span data-testid="status-version">{version}</span>;
});
