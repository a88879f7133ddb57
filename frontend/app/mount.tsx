import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { appI18n, appI18nReady } from "../i18n/setup";
import { initialLanguage } from "../i18n/useAppTranslation";
import { RootLayout } from "./RootLayout";
import "./frame.css";

/**
 * Replaces the start page's static frame with the live one. The pack of the
 * stored language is loaded first, so the first drawing already has its texts.
 */
export async function mountFrame(page: ReactNode): Promise<void> {
  await appI18nReady;
  await appI18n.changeLanguage(initialLanguage()).catch((error: unknown) => {
    console.error("Failed to load the language pack:", error);
  });
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  createRoot(container).render(
    <StrictMode>
      <RootLayout>{page}</RootLayout>
    </StrictMode>,
  );
}
