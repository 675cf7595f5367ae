import { useState } from "react";
import { AssetTypeIcon } from "../AssetTypeIcon";
import { resolveAssetUrl } from "../store/resolveAssetUrl";
import { useRetriedPicture } from "../store/retriedPicture";

type Raw = Record<string, unknown>;

// A picture's thumbnail in the manager, or its type's icon when it has no
// address or its picture could not be loaded. The failure belongs to the
// address that failed: a reconnected file or a reopened project gives a new
// one, which is tried again. A picture of the writer's own files is asked
// for again a few times before it counts as failed.
export function AssetThumbnail({ record, projectPath }: { record: Raw; projectPath: string | null }) {
  const [failedAddress, setFailedAddress] = useState<string | null>(null);
  const address = record.asset_type === "image" && typeof record.path === "string" && record.path !== "" ? resolveAssetUrl(projectPath, record) : null;
  const picture = useRetriedPicture(address, record.source !== "web");
  return (
    <div className="flex h-14 w-14 shrink-0 items-center justify-center overflow-hidden rounded bg-ui-surface-offset text-ui-muted">
      {address !== null && address !== failedAddress ? (
        <img src={picture.src ?? address} alt="" className="h-full w-full object-cover" onError={() => picture.failed() && setFailedAddress(address)} />
      ) : (
        <AssetTypeIcon type={record.asset_type} size={24} />
      )}
    </div>
  );
}
