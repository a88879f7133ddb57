// The sidebar's actions bound to the device context, with their notices.
import { useMemo, useRef } from "react";
import { showNotice } from "../../app/notify";
import { saveTextFile } from "../../app/saveTextFile";
import { useDeviceNow } from "../../context/DeviceContext";
import { createProfileActions, type ProfileNotice } from "../../context/profileActions";
import { profileFileName, profileFileText } from "../../context/profileFile";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { showSaveOutcome } from "../../app/saveNotice";

/** A profile's name as the list shows it: a pack key's text, any other name as stored. */
export function useShownProfileName(): (name: string) => string {
  const { t, i18n } = useAppTranslation();
  return useMemo(() => (name: string) => (name !== "" && i18n.exists(name) ? t(name) : name), [t, i18n]);
}

export function useProfileActions() {
  const now = useDeviceNow();
  const { t } = useAppTranslation();
  const shownName = useShownProfileName();
  // The actions read the context as it is when they run.
  const latest = useRef({ context: now, t, shownName });
  latest.current = { context: now, t, shownName };

  return useMemo(() => {
    const show = (notice: ProfileNotice) => {
      const tr = latest.current.t;
      showNotice(notice.title, tr, notice.description ? { description: tr(notice.description) } : {});
    };
    const actions = createProfileActions({
      store: () => latest.current.context().profile,
      profileIndex: () => latest.current.context().profileIndex,
      deviceName: () => latest.current.context().deviceName,
      notify: show,
    });

    /** Saves the profile as a file under its shown name; a file that could not be written is said so, with why. */
    const exportProfile = async (index: number): Promise<void> => {
      const { context, shownName: shown } = latest.current;
      const current = context();
      const profile = current.profile.profiles[index];
      if (!profile) return;
      const name = shown(profile.name);
      try {
        showSaveOutcome(await saveTextFile(profileFileName(name), profileFileText(current.deviceName, profile, name)), latest.current.t);
      } catch (error) {
        console.error("Exporting the profile failed:", error);
      }
    };

    const switchProfile = (index: number): Promise<boolean> => latest.current.context().switchProfile(index);

    return { ...actions, exportProfile, switchProfile };
  }, []);
}
