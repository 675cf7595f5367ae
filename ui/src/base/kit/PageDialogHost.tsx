import { ArrowUp, File, Folder } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell, listen } from "../../shell";
import { ModalFrame } from "./ModalFrame";

// In a browser the core cannot show native dialogs: it hands each one to the
// page, which answers it here with its own dialog frame and a folder chooser
// over the listing the core serves.

interface DialogRequest {
  id: number;
  kind: "open" | "save" | "message" | "ask" | "confirm";
  title: string;
  message: string;
  okLabel: string;
  cancelLabel: string;
  directory: boolean;
  multiple: boolean;
  defaultPath: string;
}

interface Listing {
  path: string;
  parent: string | null;
  entries: { name: string; directory: boolean }[];
}

const join = (folder: string, name: string) => `${folder.replace(/\/+$/, "")}/${name}`;
const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

function Chooser({ request, onAnswer }: { request: DialogRequest; onAnswer: (paths: string[] | null) => void }) {
  const { t } = useTranslation();
  const [listing, setListing] = useState<Listing | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [name, setName] = useState(() => request.defaultPath.split("/").pop() ?? "");
  const [error, setError] = useState("");

  const open = (path?: string) => {
    setSelected(null);
    invoke<Listing>("plugin:dialog|chooser_list", path ? { path } : {}).then(
      (answer) => (setListing(answer), setError("")),
      (failure) => setError(message(failure)),
    );
  };
  useEffect(() => open(request.defaultPath.includes("/") ? request.defaultPath.slice(0, request.defaultPath.lastIndexOf("/")) : undefined), []);

  const choice = (): string | null => {
    if (listing === null) return null;
    if (request.kind === "save") return name.trim() === "" ? null : join(listing.path, name.trim());
    if (request.directory) return selected ?? listing.path;
    return selected;
  };
  const title =
    request.title || t(request.kind === "save" ? "chooser.save_file" : request.directory ? "chooser.open_folder" : "chooser.open_file");
  const chosen = choice();

  return (
    <ModalFrame
      isOpen
      title={title}
      maxWidth="2xl"
      onCancel={() => onAnswer(null)}
      onConfirm={() => chosen !== null && onAnswer([chosen])}
      confirmText={request.directory && selected === null ? t("chooser.choose_folder") : t("chooser.choose")}
    >
      <div data-testid="chooser" className="flex flex-col gap-2">
        <div className="flex items-center gap-2 text-xs">
          <button
            data-testid="chooser-up"
            aria-label={t("chooser.parent")}
            title={t("chooser.parent")}
            disabled={!listing?.parent}
            className="ui-button-secondary !px-2 !py-1 disabled:opacity-40"
            onClick={() => listing?.parent && open(listing.parent)}
          >
            <ArrowUp size={14} />
          </button>
          <span className="text-ui-muted">{t("chooser.location")}</span>
          <span data-testid="chooser-path" className="font-mono truncate">
            {listing?.path ?? ""}
          </span>
        </div>
        <ul className="h-64 overflow-y-auto rounded-md border border-ui-border bg-ui-surface-offset" role="listbox">
          {listing?.entries.length === 0 && <li className="p-3 text-xs text-ui-muted">{t("chooser.empty")}</li>}
          {listing?.entries.map((entry) => {
            const path = join(listing.path, entry.name);
            const on = selected === path;
            return (
              <li key={entry.name}>
                <button
                  data-testid={`chooser-entry-${entry.name}`}
                  role="option"
                  aria-selected={on}
                  className={`w-full flex items-center gap-2 px-3 py-1.5 text-left text-sm ${on ? "bg-ui-active" : "hover:bg-ui-active"}`}
                  onClick={() => {
                    setSelected(path);
                    if (!entry.directory && request.kind === "save") setName(entry.name);
                  }}
                  onDoubleClick={() => (entry.directory ? open(path) : onAnswer([path]))}
                >
                  {entry.directory ? <Folder size={16} className="text-ui-info" /> : <File size={16} className="text-ui-muted" />}
                  <span className="truncate">{entry.name}</span>
                </button>
              </li>
            );
          })}
        </ul>
        {request.kind === "save" && (
          <label className="flex items-center gap-2 text-sm">
            <span className="text-ui-muted">{t("chooser.file_name")}</span>
            <input
              data-testid="chooser-name"
              value={name}
              onChange={(event) => setName(event.target.value)}
              className="flex-1 rounded-md border border-ui-border bg-ui-surface-offset px-2 py-1 text-ui-text outline-none focus:border-ui-accent"
            />
          </label>
        )}
        {error !== "" && (
          <p data-testid="chooser-error" className="text-xs text-ui-danger">
            {error}
          </p>
        )}
      </div>
    </ModalFrame>
  );
}

function Question({ request, onAnswer }: { request: DialogRequest; onAnswer: (accepted: boolean) => void }) {
  const { t } = useTranslation();
  const asks = request.kind !== "message";
  return (
    <ModalFrame
      isOpen
      title={request.title || "Virako Pennwick"}
      hideFooter
      onCancel={() => onAnswer(false)}
      onConfirm={() => onAnswer(true)}
    >
      <div data-testid="page-dialog">
        <p className="whitespace-pre-wrap text-sm">{request.message}</p>
        <div className="flex justify-end gap-2 mt-6">
          {asks && (
            <button data-testid="page-dialog-cancel" className="ui-button-secondary" onClick={() => onAnswer(false)}>
              {request.cancelLabel || t("common.cancel")}
            </button>
          )}
          <button data-testid="page-dialog-ok" className="ui-button-primary" onClick={() => onAnswer(true)}>
            {request.okLabel || t("common.confirm")}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}

export function PageDialogHost() {
  const [request, setRequest] = useState<DialogRequest | null>(null);
  useEffect(() => {
    if (!isInShell()) return;
    return listen<DialogRequest>("dialog-chooser-request", (payload) => setRequest(payload));
  }, []);
  if (request === null) return null;
  const answer = (args: { paths?: string[]; accepted?: boolean }) => {
    invoke("plugin:dialog|chooser_answer", { id: request.id, ...args }).then(
      () => setRequest((current) => (current?.id === request.id ? null : current)),
      (failure) => console.warn("The dialog answer was refused:", message(failure)),
    );
  };
  return request.kind === "open" || request.kind === "save" ? (
    <Chooser key={request.id} request={request} onAnswer={(paths) => answer(paths === null ? {} : { paths })} />
  ) : (
    <Question key={request.id} request={request} onAnswer={(accepted) => answer({ accepted })} />
  );
}
